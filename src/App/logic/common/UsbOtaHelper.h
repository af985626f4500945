#pragma once

#include "logic/common/CheckOtaThread.h"
#include "logic/common/UsbOtaProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTimer;
class UsbOtaThread;
struct DeviceHardwareInfo;
struct VerifiedFirmware;

// The process-wide USB-HID firmware update: it probes whether a device can take an update,
// and flashes a verified firmware file into the device's update interface (the HID interface
// of the same ids with the next interface number), driven by a 1 ms tick on the GUI thread.
//
// Every update ends with ota_stop: status 2 and upgradeProgress(100) once the finish frame was
// written whole, otherwise a failure status and upgradeProgress(-1) (refused file, missing
// interface, failed write, lost device, no answer within the answer time-out).
class UsbOtaHelper : public QObject
{
    Q_OBJECT
public:
    // How long stopping waits for the transport's thread.
    static constexpr int JoinTimeoutMs = 3000;
    // The answer time-out before the settings are loaded.
    static constexpr int DefaultAnswerTimeoutMs = 5000;
    // The answer time-out of the settings (OtaAnswerTimeoutMs).
    static int answerTimeoutMs();

    // The process's engine, created on first call (GUI thread only).
    static UsbOtaHelper *instance();
    explicit UsbOtaHelper(QObject *parent = nullptr);
    ~UsbOtaHelper() override;

    // Probes the device's update interface; the answer comes as checkOtaResult. During an update
    // nothing is probed: checkOtaResult(false) at once.
    void checkOta(DeviceHardwareInfo &info);
    // Flashes the verified firmware into the device. Refused (upgradeProgress(-1)) when the
    // record is not valid, was announced for another model, or the file read now differs from
    // the verified size and MD5.
    void openUsb(const VerifiedFirmware &firmware, DeviceHardwareInfo &info);
    // Reads the firmware file into the image: 0, or -1 when it cannot be flashed.
    int loadBinFile(const QString &path);
    // Ends the transport: waits for its thread at most JoinTimeoutMs and deletes it.
    void stopOta();
    // Ends a running update as failed for the reason (logged, upgradeProgress(-1)) and the
    // transport with it; without one, only the transport.
    void cancel(const QString &reason);

    // The clock of later probes (tests).
    void setProbeClock(CheckOtaThread::Clock clock);

    const UsbOtaProtocol &protocol() const { return m_protocol; }
    const QTimer *tickTimer() const { return m_tickTimer; }
    const QTimer *answerTimer() const { return m_answerTimer; }
    UsbOtaThread *transport() const { return m_transport; }
    CheckOtaThread *lastProbe() const { return m_probe.data(); }
    // An update has been started and has not ended.
    bool isUpdating() const { return m_active; }

public slots:
    void checkResult(bool result);
    void usbreceivedata(const QByteArray &report);
    void usbconnect(const QString &dev_str);
    void usbdisconnect();
    void usbsenderror(const QString &msg);
    void ota_recv_cmd(const QByteArray &report);
    void ota_send_cmd(cmd_type command);
    void ota_start();
    void ota_stop(uint8_t status);
    uint32_t app_otas_crc_cal(uint32_t firmware_length);
    void otatimer_timeout();
    // No answer within the answer time-out.
    void answerTimeout();

signals:
    // 0 to 99 while writing, 100 at success, -1 when the update failed.
    void upgradeProgress(int val);
    void checkOtaResult(bool sucess);

private:
    void fail(const QString &reason);
    bool writeFrame(const QByteArray &frame);

    UsbOtaThread *m_transport = nullptr;
    QByteArray m_image;
    QTimer *m_tickTimer = nullptr;
    QTimer *m_answerTimer = nullptr;
    const int m_maxImageSize = UsbOtaProtocol::MaxImageSize;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    QPointer<CheckOtaThread> m_probe;
    CheckOtaThread::Clock m_probeClock;
    UsbOtaProtocol m_protocol;
    bool m_active = false;
};
