#pragma once

#include "logic/businessLogic/ClipboardMonitor.h"

#include <QThread>

#include <atomic>

class GetwordTranslateImpl;

// Asks the word-capture layer for the text highlighted at the last highlight point and hands
// it, with the clipboard snapshot taken before the read, back to the controller on the GUI
// thread.
class GetWordThread : public QThread
{
    Q_OBJECT
public:
    explicit GetWordThread(GetwordTranslateImpl *controller);

    // The point of the last highlight; written by the highlight callback on any thread.
    std::atomic_int x{0};
    std::atomic_int y{0};

    // The clipboard as it was before the read; set on the GUI thread before start.
    void setBackup(const ClipboardBackupData &backup) { m_backup = backup; }

protected:
    void run() override;

private:
    GetwordTranslateImpl *const m_controller;
    ClipboardBackupData m_backup;
};
