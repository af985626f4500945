#include "logic/common/UsbOtaHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/common/UsbOtaThread.h"
#include "util/VerifiedFirmware.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTimer>

UsbOtaHelper *UsbOtaHelper::instance()
{
    static UsbOtaHelper *helper = new UsbOtaHelper;
    return helper;
}

UsbOtaHelper::UsbOtaHelper(QObject *parent) : QObject(parent)
{
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(1);
    connect(m_tickTimer, &QTimer::timeout, this, &UsbOtaHelper::otatimer_timeout);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &UsbOtaHelper::answerTimeout);
}

UsbOtaHelper::~UsbOtaHelper()
{
    stopOta();
}

void UsbOtaHelper::setProbeClock(CheckOtaThread::Clock clock)
{
    m_probeClock = std::move(clock);
}

void UsbOtaHelper::checkOta(DeviceHardwareInfo &info)
{
    // The probe's frame and its answer would reach the update's own handle.
    if (m_active) {
        QLOG_WARN() << "UsbOtaHelper::checkOta: an update is running; no device is probed";
        emit checkOtaResult(false);
        return;
    }
    auto *probe = new CheckOtaThread(info, nullptr, m_probeClock);
    connect(probe, &CheckOtaThread::signalResult, this, &UsbOtaHelper::checkResult);
    connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    m_probe = probe;
    probe->start(QThread::InheritPriority);
    probe->checkFirmwareCode();
}

void UsbOtaHelper::checkResult(bool result)
{
    QLOG_DEBUG() << "CheckOta result!!!! " << result;
    emit checkOtaResult(result);
}

void UsbOtaHelper::openUsb(const VerifiedFirmware &firmware, DeviceHardwareInfo &info)
{
    QLOG_DEBUG() << "UsbOtaHelper::openUsb" << firmware.path << qUtf8Printable(info.toText());
    if (m_active) {
        QLOG_WARN() << "UsbOtaHelper::openUsb: an update is running already; this one is not started";
        return;
    }
    m_active = true;
    if (!firmware.isValid())
        return fail(QStringLiteral("the firmware file was not verified"));
    if (firmware.model != info.model.load())
        return fail(QStringLiteral("the firmware is for model %1, the device is model %2")
                        .arg(firmware.model)
                        .arg(info.model.load()));
    if (loadBinFile(firmware.path) != 0)
        return fail(QStringLiteral("the firmware file cannot be flashed"));
    const QByteArray md5 = QCryptographicHash::hash(m_image, QCryptographicHash::Md5).toHex();
    if (m_image.size() != firmware.size || md5 != firmware.md5.toLower())
        return fail(QStringLiteral("the firmware file changed after it was verified"));
    m_protocol.setImage(m_image);

    m_transport = new UsbOtaThread(this);
    connect(m_transport, &UsbOtaThread::new_data, this, &UsbOtaHelper::usbreceivedata);
    connect(m_transport, &UsbOtaThread::usb_connect, this, &UsbOtaHelper::usbconnect);
    connect(m_transport, &UsbOtaThread::usb_disconnect, this, &UsbOtaHelper::usbdisconnect);
    connect(m_transport, &UsbOtaThread::usb_send_error, this, &UsbOtaHelper::usbsenderror);
    m_transport->start(QThread::InheritPriority);
    m_transport->vendorId = static_cast<unsigned short>(info.vendorId);
    m_transport->productId = static_cast<unsigned short>(info.productId);
    m_transport->interfaceNumber = info.interfaceNumber + 1;
    if (!m_transport->usb_open())
        return fail(QStringLiteral("the update interface cannot be opened"));
    m_transport->usb_resume();
}

int UsbOtaHelper::loadBinFile(const QString &path)
{
    QLOG_DEBUG() << "UsbOtaHelper::loadBinFile(() : " << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "the firmware file cannot be opened:" << path << file.errorString();
        return -1;
    }
    const QByteArray problem = UsbOtaProtocol::sizeProblem(file.size());
    if (!problem.isEmpty()) {
        QLOG_ERROR() << problem.constData() << file.size();
        return -1;
    }
    const QByteArray image = file.readAll();
    if (image.size() != file.size()) {
        QLOG_ERROR() << "the firmware file cannot be read:" << path << file.errorString();
        return -1;
    }
    m_image = image;
    QLOG_DEBUG() << QString::number(m_image.size() / 1024.0, 'f', 1) << " KB " << m_image.size() << "bytes";
    return 0;
}

void UsbOtaHelper::stopOta()
{
    if (!m_transport)
        return;
    QLOG_DEBUG() << "UsbOtaHelper::stopOta()";
    UsbOtaThread *transport = m_transport;
    m_transport = nullptr;
    disconnect(transport, nullptr, this, nullptr);
    if (transport->shutdown(JoinTimeoutMs))
        transport->deleteLater();
}

void UsbOtaHelper::cancel(const QString &reason)
{
    if (m_active)
        fail(reason);
    else
        stopOta();
}

void UsbOtaHelper::usbreceivedata(const QByteArray &report)
{
    ota_recv_cmd(report.left(UsbOtaProtocol::ReportSize));
}

void UsbOtaHelper::usbconnect(const QString &dev_str)
{
    QLOG_DEBUG() << "device: " << dev_str << " is connnected!!";
    ota_start();
}

void UsbOtaHelper::usbdisconnect()
{
    if (m_active && m_protocol.isRunning())
        fail(QStringLiteral("the device was lost"));
}

void UsbOtaHelper::usbsenderror(const QString &msg)
{
    // openUsb and the frame writes act on the failures themselves.
    QLOG_DEBUG() << "usbsenderror : " << msg;
}

void UsbOtaHelper::ota_recv_cmd(const QByteArray &report)
{
    if (!m_active || !m_protocol.isRunning())
        return;
    m_answerTimer->stop();
    if (m_protocol.answer(report) == UsbOtaProtocol::Outcome::Failed) {
        fail(QStringLiteral("the device answered out of order"));
        return;
    }
    // Each frame waits for its answer: the answer paces the next step at once, and the tick
    // stays as the fallback. Queued, so that the step never runs inside the transport's signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_tickTimer->isActive())
                otatimer_timeout();
        },
        Qt::QueuedConnection);
}

void UsbOtaHelper::ota_send_cmd(cmd_type command)
{
    int progress = -1;
    const QByteArray frame = m_protocol.commandFrame(command, &progress);
    if (frame.isEmpty())
        return fail(QStringLiteral("a frame outside the image was refused"));
    if (command == cmd_write_data) {
        QLOG_DEBUG() << "precent : " << progress;
        emit upgradeProgress(progress);
    }
    if (!writeFrame(frame))
        fail(QStringLiteral("a frame could not be written"));
}

bool UsbOtaHelper::writeFrame(const QByteArray &frame)
{
    if (!m_transport || !m_transport->usb_write(frame))
        return false;
    m_answerTimer->start(answerTimeoutMs());
    return true;
}

int UsbOtaHelper::answerTimeoutMs()
{
    const int ms = Configurations::get()->snapshot().otaAnswerTimeoutMs;
    return ms > 0 ? ms : DefaultAnswerTimeoutMs;
}

void UsbOtaHelper::ota_start()
{
    m_protocol.start();
    m_startTime = QDateTime::currentSecsSinceEpoch();
    m_tickTimer->start(1);
}

void UsbOtaHelper::ota_stop(uint8_t status)
{
    const bool success = status == UsbOtaProtocol::StatusSuccess;
    m_active = false;
    m_answerTimer->stop();
    if (!success) {
        qDebug("[log] fail ota stop %d\r\n", status);
    } else {
        qDebug("[log] success ota stop  %d\r\n", status);
        m_endTime = QDateTime::currentSecsSinceEpoch();
        QLOG_DEBUG() << "upgrade firmware used time:  " << (m_endTime - m_startTime) << " s";
        emit upgradeProgress(100);
        QLOG_DEBUG() << "this firmware download has ended";
        if (m_transport)
            m_transport->usb_close();
    }
    m_protocol.stop(status);
    m_tickTimer->stop();
    stopOta();
    if (!success)
        emit upgradeProgress(-1);
}

uint32_t UsbOtaHelper::app_otas_crc_cal(uint32_t firmware_length)
{
    return m_protocol.checksum(firmware_length);
}

void UsbOtaHelper::otatimer_timeout()
{
    if (!m_active)
        return;
    switch (m_protocol.tick()) {
    case UsbOtaProtocol::TickAction::None:
        return;
    case UsbOtaProtocol::TickAction::Send:
        ota_send_cmd(m_protocol.command());
        return;
    case UsbOtaProtocol::TickAction::Finish: {
        const QByteArray frame = m_protocol.finishFrame();
        if (m_transport && m_transport->usb_write(frame))
            ota_stop(UsbOtaProtocol::StatusSuccess);
        else
            fail(QStringLiteral("the finish frame could not be written"));
        return;
    }
    }
}

void UsbOtaHelper::answerTimeout()
{
    if (m_active && m_protocol.isRunning())
        fail(QStringLiteral("the device did not answer within %1 ms").arg(m_answerTimer->interval()));
}

void UsbOtaHelper::fail(const QString &reason)
{
    QLOG_ERROR() << "USB firmware update failed:" << reason;
    ota_stop(UsbOtaProtocol::StatusFailed);
}
