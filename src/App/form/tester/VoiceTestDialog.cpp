#include "form/tester/VoiceTestDialog.h"

#include "QsLog.h"
#include "RunEnv.h"

VoiceTestDialog::VoiceTestDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VoiceTestDialog"));
    RunEnv::voiceTestDialog = this;
}

VoiceTestDialog::~VoiceTestDialog()
{
    if (RunEnv::voiceTestDialog == this)
        RunEnv::voiceTestDialog = nullptr;
}

void VoiceTestDialog::setAudioType(int type)
{
    m_audioType = type;
}

void VoiceTestDialog::setAsrEngine(IAsrEngine *engine)
{
    m_engine = engine;
}

void VoiceTestDialog::stopAsr()
{
    ++m_stopCount;
}

void VoiceTestDialog::recordingVolume(int)
{
    ++m_levelCount;
}

void VoiceTestDialog::onAsrResult(AsrResult result)
{
    m_results << result.text;
}
