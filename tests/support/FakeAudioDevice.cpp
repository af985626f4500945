#include "FakeAudioDevice.h"

namespace KelvarinTest {

FakeAudioDevice::FakeAudioDevice(const QString &pcmPath, QObject *parent)
    : IAudioDevice(parent), m_pcmPath(pcmPath)
{}

void FakeAudioDevice::open()
{
    calls << QStringLiteral("open");
}

void FakeAudioDevice::startRecord(QString name)
{
    calls << QStringLiteral("startRecord ") + name;
    m_file.close();
    m_file.setFileName(m_pcmPath);
    m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void FakeAudioDevice::stopRecord()
{
    calls << QStringLiteral("stopRecord");
    m_file.close();
}

void FakeAudioDevice::feed(const QByteArray &block)
{
    if (m_file.isOpen())
        m_file.write(block);
    emit handleData(block.constData(), block.size());
}

} // namespace KelvarinTest
