#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QObject>
#include <QString>

#include <functional>

// The recording output of a voice work-flow: collects the recognised text and reports the
// level of each captured chunk, and shows the microphone tip while it records. When the recording has been
// saved it calls its finished callback with a message and a detail, on the thread that delivered the save's
// answer. This form forwards texts and levels; saving and submitting are added on top of it.
class TypingMicDialog;

class RecordImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer
{
    Q_OBJECT
public:
    using FinishedCallback = std::function<void(QString message, QString detail)>;

    // Creates the microphone tip (voice typing, following the caret), hidden. GUI thread.
    RecordImp();
    ~RecordImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    // Asr records become text signals; anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVolume(int level) override;

    // Reports a finished save to the callback (when set).
    void reportSaved(const QString &message, const QString &detail);

    FinishedCallback finished;

    TypingMicDialog *micDialog() const { return m_micDialog; }

signals:
    void text(QString text);
    void translatedText(QString text);
    void recordingVol(int db);

private:
    TypingMicDialog *m_micDialog; // owned
};
