#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

// The developer's dialog for testing speech engines. While it exists it is
// RunEnv::voiceTestDialog, and the voice requests of every device send their results here.
// This form keeps what it is given; its page is added on top of it.
class VoiceTestDialog : public QDialog, public IRecordStatus
{
    Q_OBJECT
public:
    explicit VoiceTestDialog(QWidget *parent = nullptr);
    ~VoiceTestDialog() override;

    void setAudioType(int type);
    void setAsrEngine(IAsrEngine *engine);
    void stopAsr();
    // The level of the latest audio block (GUI thread).
    void recordingVolume(int level) override;

    int audioType() const { return m_audioType; }
    IAsrEngine *asrEngine() const { return m_engine.data(); }
    QStringList results() const { return m_results; }
    int levelCount() const { return m_levelCount; }
    int stopCount() const { return m_stopCount; }

public slots:
    void onAsrResult(AsrResult result);

private:
    int m_audioType = -1;
    QPointer<IAsrEngine> m_engine;
    QStringList m_results;
    int m_levelCount = 0;
    int m_stopCount = 0;
};
