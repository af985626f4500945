#pragma once

#include <QObject>

// The select-to-translate controller. So far only what the quit sequence calls: stopping it.
class GetwordTranslateImpl : public QObject
{
    Q_OBJECT
public:
    // Created on first use, on the GUI thread.
    static GetwordTranslateImpl *getInstance();

    bool isRunning() const { return m_running; }

public slots:
    // Stops watching selections and hides the popup; nothing when it is not running.
    void stop();

private:
    GetwordTranslateImpl() = default;

    bool m_running = false;
};
