#include "OtaImp.h"

#include "OtaChecksum.h"
#include "ProgramThread.h"
#include "QsLog.h"

#include <QDebug>

#include <chrono>

namespace {

void putLe16(QByteArray &out, uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putLe32(QByteArray &out, uint32_t value)
{
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

uint32_t le32(const QByteArray &data, int at)
{
    return uint32_t(uint8_t(data.at(at))) | uint32_t(uint8_t(data.at(at + 1))) << 8 |
           uint32_t(uint8_t(data.at(at + 2))) << 16 | uint32_t(uint8_t(data.at(at + 3))) << 24;
}

QString addressText(uint32_t address)
{
    return QStringLiteral("%1 : 0x%2 ").arg(QStringLiteral("addr")).arg(address, 6, 16, QLatin1Char('0'));
}

QString frameHex(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

} // namespace

OtaImp::OtaImp() = default;

OtaImp::~OtaImp()
{
    stop();
}

QByteArray OtaImp::startFrame()
{
    QByteArray frame(9, '\0');
    frame[0] = char(StartCommand);
    return frame;
}

QByteArray OtaImp::commandFrame(int command, uint32_t address, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(command));
    if (command == WriteData) {
        putLe16(frame, uint32_t(payload.size() + 6));
        putLe32(frame, address);
        putLe16(frame, uint32_t(payload.size()));
        frame.append(payload);
    } else {
        putLe16(frame, uint32_t(payload.size() + 4));
        putLe32(frame, address);
        frame.append(payload);
    }
    return frame;
}

QByteArray OtaImp::rebootFrame(uint32_t imageSize, uint32_t checksum)
{
    QByteArray frame;
    frame.append(char(Reboot));
    putLe16(frame, 8);
    putLe32(frame, imageSize);
    putLe32(frame, checksum);
    return frame;
}

uint32_t OtaImp::checksum(const QByteArray &image)
{
    return OtaChecksum::ofImage(image, uint32_t(image.size()));
}

QString OtaImp::commandName(int command)
{
    switch (command) {
    case PageErase:
        return QStringLiteral("page_erase");
    case WriteData:
        return QStringLiteral("write_data");
    case Reboot:
        return QStringLiteral("reboot");
    default:
        return QStringLiteral("unknow");
    }
}

void OtaImp::setImage(const QByteArray &image)
{
    m_image = image;
    m_imageSize = image.size();
    const int pages = (m_imageSize + PageSize - 1) / PageSize;
    const int writes = (m_imageSize + ChunkSize - 1) / ChunkSize;
    m_stepsTotal = pages + writes + 1;
    m_stepsDone = 0;
    QLOG_DEBUG() << "ease bin " << m_imageSize << " byte need " << pages << " times";
    QLOG_DEBUG() << "write bin need " << m_imageSize / ChunkSize << " times";
    QLOG_DEBUG() << "total need " << m_stepsTotal << " times";
}

bool OtaImp::start(IOtaNotify *notify)
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    if (m_running)
        return false;
    joinThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
        m_haveFirstAnswer = false;
        m_firstAnswer.clear();
        m_answerPending = false;
    }
    m_state = Started;
    m_running = true;
    m_thread = std::thread([this, notify] {
        ProgramThread::giveSignalStack();
        run(notify);
        m_running = false;
    });
    return true;
}

void OtaImp::stop()
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    joinThread();
}

void OtaImp::joinThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void OtaImp::receive(const QByteArray &bytes, IOtaNotify *)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_state) {
    case Busy:
        QLOG_TRACE() << "back data :" << frameHex(bytes);
        m_answerPending = false;
        break;
    case Started:
        QLOG_TRACE() << "process upgrade by OtaImp::process";
        if (!m_haveFirstAnswer) {
            m_firstAnswer = bytes;
            m_haveFirstAnswer = true;
        }
        break;
    default:
        QLOG_TRACE() << "answer outside an update ignored:" << frameHex(bytes);
        return;
    }
    m_wake.notify_all();
}

void OtaImp::run(IOtaNotify *notify)
{
    if (!notify->sendData(startFrame())) {
        fail(notify, QStringLiteral("the start command was not written"));
        return;
    }
    QByteArray answer;
    if (!waitFirstAnswer(answer)) {
        fail(notify, QStringLiteral("no answer to the start command"));
        return;
    }
    if (!process(answer, notify))
        return;
    if (!erase(notify))
        return;
    write(notify);
}

bool OtaImp::waitFirstAnswer(QByteArray &answer)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_answerTimeoutMs),
                    [this] { return m_haveFirstAnswer || m_stopping; });
    if (!m_haveFirstAnswer || m_stopping) {
        if (!m_stopping)
            QLOG_TRACE() << "timeout ... " << true;
        return false;
    }
    answer = m_firstAnswer;
    return true;
}

bool OtaImp::readFirstAnswer(const QByteArray &answer, uint32_t &baseAddress)
{
    if (answer.size() < 8 || answer.at(0) != 0 || answer.at(1) != 1)
        return false;
    baseAddress = le32(answer, 4);
    return true;
}

bool OtaImp::process(const QByteArray &answer, IOtaNotify *notify)
{
    uint32_t base = 0;
    if (!readFirstAnswer(answer, base)) {
        fail(notify, QStringLiteral("the device refused the update: ") + frameHex(answer));
        return false;
    }
    QLOG_TRACE() << "erase :" << frameHex(answer);
    QLOG_TRACE() << "erase : count : " << m_stepsTotal;
    m_baseAddress = base;
    return true;
}

void OtaImp::progressStep(IOtaNotify *notify)
{
    ++m_stepsDone;
    qDebug().noquote() << QStringLiteral("progress %1 total %2").arg(m_stepsDone).arg(m_stepsTotal);
    notify->notifyProgress(m_stepsDone * 100 / m_stepsTotal);
}

bool OtaImp::erase(IOtaNotify *notify)
{
    const int pages = (m_imageSize + PageSize - 1) / PageSize;
    m_state = Busy;
    for (int i = 0; i < pages; ++i) {
        const uint32_t address = m_baseAddress + uint32_t(i) * PageSize;
        progressStep(notify);
        QLOG_TRACE() << "erased flash : " << addressText(address);
        if (!sendCommand(PageErase, address, QByteArray(), notify))
            return false;
    }
    return true;
}

bool OtaImp::write(IOtaNotify *notify)
{
    QLOG_TRACE() << "OtaImp::write start : ";
    uint32_t address = m_baseAddress;
    int offset = 0;
    while (offset < m_imageSize) {
        const int length = qMin(ChunkSize, m_imageSize - offset);
        // The short last chunk takes no step of its own.
        if (length == ChunkSize)
            progressStep(notify);
        QLOG_TRACE() << "write flash : " << addressText(address);
        if (!sendCommand(WriteData, address, m_image.mid(offset, length), notify))
            return false;
        address += uint32_t(length);
        offset += length;
    }
    notify->notifyProgress(100);
    if (!send_data_long(notify))
        QLOG_WARN() << "the reboot command was not written";
    QLOG_DEBUG() << "ota success!";
    m_state = Finished;
    QLOG_DEBUG() << "OtaImp::write end quit : ";
    return true;
}

bool OtaImp::sendCommand(int command, uint32_t address, const QByteArray &payload, IOtaNotify *notify)
{
    const QByteArray frame = commandFrame(command, address, payload);
    QLOG_TRACE() << "send type : " << commandName(command);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return false;
        m_answerPending = true;
    }
    if (!notify->sendData(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size())) {
        fail(notify, QStringLiteral("the %1 command at %2 was not written")
                         .arg(commandName(command), addressText(address)));
        return false;
    }
    if (!waitResponse()) {
        fail(notify, QStringLiteral("no answer to the %1 command at %2")
                         .arg(commandName(command), addressText(address)));
        return false;
    }
    return true;
}

bool OtaImp::send_data_long(IOtaNotify *notify)
{
    const QByteArray frame = rebootFrame(uint32_t(m_imageSize), checksum(m_image));
    QString spaced;
    for (const char byte : frame)
        spaced += QStringLiteral("%1 ").arg(uint8_t(byte), 2, 16, QLatin1Char('0'));
    qDebug().noquote() << spaced + QStringLiteral("end\n");
    return notify->sendData(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
}

bool OtaImp::waitResponse()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_answerTimeoutMs),
                    [this] { return !m_answerPending || m_stopping; });
    if (m_stopping)
        return false;
    if (m_answerPending) {
        m_state = Stopped;
        QLOG_TRACE() << "timeout ... " << bool(m_answerPending);
        return false;
    }
    return true;
}

void OtaImp::fail(IOtaNotify *notify, const QString &reason)
{
    m_state = Stopped;
    bool stopping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopping = m_stopping;
    }
    if (m_errorSink)
        m_errorSink(QStringLiteral("Firmware update failed: ") + reason);
    if (!stopping)
        notify->notifyProgress(-1);
}
