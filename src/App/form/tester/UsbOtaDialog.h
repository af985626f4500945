#pragma once

#include "logic/common/UsbOtaProtocol.h"

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class UsbOtaThread;

// The developer's tool that flashes a firmware file into any HID interface by hand: pick an
// interface, open it, load a file (file dialog or drop), start, and watch the device's reports.
// The frames, answers and steps are those of UsbOtaProtocol, as in the update engine.
class UsbOtaDialog : public QDialog
{
    Q_OBJECT
public:
    // Ticks of the no-answer watchdog before the update is given up.
    static constexpr int NoAnswerLimit = 80;
    static constexpr int WatchdogIntervalMs = 100;
    static constexpr int JoinTimeoutMs = 3000;

    explicit UsbOtaDialog(QWidget *parent = nullptr);
    ~UsbOtaDialog() override;

    int loadBinFile(const QString &path);

    UsbOtaThread *transport() const { return m_transport; }
    const UsbOtaProtocol &protocol() const { return m_protocol; }
    const QTimer *tickTimer() const { return m_otaTimer; }
    const QTimer *watchdogTimer() const { return m_watchdog; }
    bool isDownloading() const { return m_downloading; }
    const QByteArray &image() const { return m_image; }

public slots:
    void usbreceivedata(const QByteArray &report);
    void usbconnect(const QString &dev_str);
    void usbdisconnect();
    void usbsenderror(const QString &msg);
    void ota_recv_cmd(const QByteArray &report);
    void ota_send_cmd(cmd_type command);
    void ota_start();
    void ota_stop(uint8_t status);
    uint32_t app_otas_crc_cal(uint32_t firmware_length);
    void mytimer_timeout();
    void otatimer_timeout();
    void on_pushButton_openclose_clicked();
    void on_pushButton_clearReceive_clicked();
    void on_pushButton_OpenFile_clicked();
    void on_pushButton_StartDownload_clicked();
    void on_pushButton_refresh_clicked();
    void on_comboBox_device_list_currentIndexChanged(int index);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildForm();
    void info(const QString &text);
    void warn(const QString &text);
    // Ends a running update as failed, with the text in a warning box.
    void failUpdate(const QString &text);
    void showBytes(const QByteArray &bytes);

    QComboBox *m_deviceList = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_openClose = nullptr;
    QLineEdit *m_fileName = nullptr;
    QCheckBox *m_loadBin = nullptr;
    QCheckBox *m_loadData = nullptr;
    QPushButton *m_openFile = nullptr;
    QPushButton *m_startDownload = nullptr;
    QLabel *m_firmwareSize = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_devString = nullptr;
    QTextEdit *m_information = nullptr;
    QPlainTextEdit *m_receive = nullptr;
    QPushButton *m_clearReceive = nullptr;

    UsbOtaThread *m_transport = nullptr;
    QTimer *m_watchdog = nullptr;
    QTimer *m_otaTimer = nullptr;
    int m_noAnswerCount = 0;
    const int m_noAnswerLimit = NoAnswerLimit;
    bool m_downloading = false;
    const int m_maxImageSize = UsbOtaProtocol::MaxImageSize;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    QByteArray m_image;
    QString m_fileDialogFolder;
    UsbOtaProtocol m_protocol;
};
