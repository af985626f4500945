#include "form/tester/UsbOtaDialog.h"

#include "QsLog.h"
#include "logic/common/UsbOtaThread.h"
#include "qui/QUIHelper.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

UsbOtaDialog::UsbOtaDialog(QWidget *parent) : QDialog(parent)
{
    buildForm();
    setWindowTitle(tr("USB HID固件升级工具"));
    setAcceptDrops(true);

    m_transport = new UsbOtaThread(this);
    connect(m_transport, &UsbOtaThread::new_data, this, &UsbOtaDialog::usbreceivedata);
    connect(m_transport, &UsbOtaThread::usb_connect, this, &UsbOtaDialog::usbconnect);
    connect(m_transport, &UsbOtaThread::usb_disconnect, this, &UsbOtaDialog::usbdisconnect);
    connect(m_transport, &UsbOtaThread::usb_send_error, this, &UsbOtaDialog::usbsenderror);
    m_transport->start(QThread::InheritPriority);
    QMetaObject::connectSlotsByName(this);

    on_pushButton_refresh_clicked();
    m_openClose->setEnabled(true);

    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(WatchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &UsbOtaDialog::mytimer_timeout);
    m_otaTimer = new QTimer(this);
    connect(m_otaTimer, &QTimer::timeout, this, &UsbOtaDialog::otatimer_timeout);
}

UsbOtaDialog::~UsbOtaDialog()
{
    if (m_transport && !m_transport->shutdown(JoinTimeoutMs))
        m_transport = nullptr;
}

void UsbOtaDialog::buildForm()
{
    setObjectName(QStringLiteral("UsbOtaDialog"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    grid->addWidget(splitter, 0, 0);

    auto *set = new QGroupBox(tr("操作"), splitter);
    set->setObjectName(QStringLiteral("groupBox_set"));
    auto *left = new QVBoxLayout(set);
    left->setObjectName(QStringLiteral("verticalLayout_3"));
    auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    m_deviceList = new QComboBox(set);
    left->addWidget(named(m_deviceList, "comboBox_device_list"));
    m_refresh = new QPushButton(tr("刷新"), set);
    left->addWidget(named(m_refresh, "pushButton_refresh"));
    m_openClose = new QPushButton(tr("打开USB"), set);
    left->addWidget(named(m_openClose, "pushButton_openclose"));
    m_fileName = new QLineEdit(set);
    m_fileName->setFocusPolicy(Qt::NoFocus);
    left->addWidget(named(m_fileName, "lineEdit_FileName"));
    m_loadBin = new QCheckBox(tr("加载固件文件数据到数据接收区"), set);
    left->addWidget(named(m_loadBin, "checkBox_loadbin"));
    m_loadData = new QCheckBox(tr("加载接收数据到接收区"), set);
    left->addWidget(named(m_loadData, "checkBox_loaddata"));
    m_openFile = new QPushButton(tr("打开固件"), set);
    left->addWidget(named(m_openFile, "pushButton_OpenFile"));
    m_startDownload = new QPushButton(tr("开始下载"), set);
    m_startDownload->setEnabled(false);
    left->addWidget(named(m_startDownload, "pushButton_StartDownload"));
    m_firmwareSize = new QLabel(tr("固件大小:"), set);
    left->addWidget(named(m_firmwareSize, "label_FirmwareSize"));
    left->addWidget(named(new QLabel(tr("下载进度:"), set), "label"));
    m_progress = new QProgressBar(set);
    m_progress->setValue(0);
    left->addWidget(named(m_progress, "progressBar_Download_Speed"));
    left->addWidget(named(new QLabel(tr("设备名称:"), set), "label_5"));
    m_devString = new QLabel(set);
    m_devString->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(named(m_devString, "label_DevString"));
    left->addWidget(named(new QLabel(tr("information:"), set), "label_6"));
    m_information = new QTextEdit(set);
    m_information->setFocusPolicy(Qt::NoFocus);
    m_information->setAcceptDrops(false);
    left->addWidget(named(m_information, "textEdit_information"));

    auto *data = new QGroupBox(tr("数据"), splitter);
    data->setObjectName(QStringLiteral("groupBox_data"));
    auto *right = new QVBoxLayout(data);
    right->setObjectName(QStringLiteral("verticalLayout"));
    m_receive = new QPlainTextEdit(data);
    m_receive->setAcceptDrops(false);
    right->addWidget(named(m_receive, "plainTextEdit_receive"));
    m_clearReceive = new QPushButton(tr("清除接收"), data);
    right->addWidget(named(m_clearReceive, "pushButton_clearReceive"));
}

void UsbOtaDialog::info(const QString &text)
{
    m_information->append(text);
}

void UsbOtaDialog::warn(const QString &text)
{
    QUIHelper::showMessageBox(text, 2);
}

void UsbOtaDialog::showBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 6);
    for (const char byte : bytes)
        text += QString::asprintf("0X%02X  ", uint8_t(byte));
    m_receive->appendPlainText(text);
}

void UsbOtaDialog::on_pushButton_refresh_clicked()
{
    m_deviceList->clear();
    const QVector<UsbOtaDeviceEntry> &devices = UsbOtaThread::hid_device_list_refresh();
    for (int i = 0; i < devices.size(); ++i) {
        const UsbOtaDeviceEntry &entry = devices.at(i);
        if (entry.vendorId == 0)
            continue;
        m_deviceList->addItem(QStringLiteral("V:%1 P:%2 I:%3 N:%4")
                                  .arg(entry.vendorId, 0, 16)
                                  .arg(entry.productId, 0, 16)
                                  .arg(entry.interfaceNumber)
                                  .arg(entry.product),
                              i);
    }
}

void UsbOtaDialog::on_comboBox_device_list_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const int slot = m_deviceList->itemData(index).toInt();
    const QVector<UsbOtaDeviceEntry> &devices = UsbOtaThread::hid_device_list_refresh();
    if (slot < 0 || slot >= devices.size())
        return;
    const UsbOtaDeviceEntry &entry = devices.at(slot);
    m_transport->vendorId = entry.vendorId;
    m_transport->productId = entry.productId;
    m_transport->interfaceNumber = entry.interfaceNumber;
    QLOG_DEBUG() << "device index" << index << entry.vendorId << entry.productId << entry.interfaceNumber;
}

void UsbOtaDialog::on_pushButton_openclose_clicked()
{
    QLOG_DEBUG() << "on_pushButton_openclose_clicked";
    if (m_openClose->text() == tr("打开USB")) {
        if (m_transport->usb_open())
            m_transport->usb_resume();
    } else {
        m_transport->usb_close();
    }
}

void UsbOtaDialog::usbconnect(const QString &dev_str)
{
    m_openClose->setText(tr("关闭USB"));
    m_devString->setText(dev_str);
    info(tr("设备已连接"));
    info(tr("设备名称:") + dev_str);
    m_startDownload->setText(tr("开始下载"));
    m_startDownload->setEnabled(!m_image.isEmpty());
    m_refresh->setEnabled(false);
}

void UsbOtaDialog::usbdisconnect()
{
    m_openClose->setText(tr("打开USB"));
    m_startDownload->setEnabled(false);
    m_devString->clear();
    info(tr("设备已断开"));
    if (m_downloading)
        failUpdate(tr("USB连接断开，下载失败"));
    m_refresh->setEnabled(true);
}

void UsbOtaDialog::usbsenderror(const QString &msg)
{
    if (!msg.isEmpty()) {
        warn(tr("USB打开失败"));
        return;
    }
    info(tr("USB发送失败"));
    if (m_downloading)
        failUpdate(tr("USB发送数据异常"));
    else
        warn(tr("USB发送数据异常"));
}

void UsbOtaDialog::failUpdate(const QString &text)
{
    m_downloading = false;
    m_watchdog->stop();
    ota_stop(UsbOtaProtocol::StatusFailed);
    m_startDownload->setText(tr("开始下载"));
    m_startDownload->setEnabled(!m_image.isEmpty() && !m_transport->usb_disconnected());
    warn(text);
}

void UsbOtaDialog::on_pushButton_OpenFile_clicked()
{
    info(tr("打开文件..."));
    QFileDialog dialog(this);
    QUIHelper::initFileDialog(&dialog, tr("打开固件文件"), tr("选择(&S)"), m_fileDialogFolder, false, 900,
                              600);
    dialog.setNameFilter(tr("BIN文件(*.bin)"));
    const QString name = QUIHelper::execFileDialog(&dialog);
    QLOG_DEBUG() << "文件名:  " << name;
    if (name.isEmpty())
        return;
    if (loadBinFile(name) == 0 && m_transport->usb_disconnected() == 0)
        m_startDownload->setEnabled(true);
}

void UsbOtaDialog::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void UsbOtaDialog::dropEvent(QDropEvent *event)
{
    QLOG_DEBUG() << "拖动放下事件";
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.endsWith(QLatin1String(".bin"), Qt::CaseSensitive))
        return;
    if (loadBinFile(path) == 0 && m_transport->usb_disconnected() == 0)
        m_startDownload->setEnabled(true);
    event->accept();
}

int UsbOtaDialog::loadBinFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QUIHelper::showMessageBox(tr("打开文件失败"), 2);
        info(tr("打开文件失败"));
        return -1;
    }
    const qint64 size = file.size();
    if (size > m_maxImageSize) {
        warn(tr("固件过大,请选择正确的固件"));
        info(tr("固件过大,请选择正确的固件"));
        return -1;
    }
    if (size == 0) {
        warn(tr("空的固件"));
        info(tr("固件是空的"));
        return -1;
    }
    if (!UsbOtaProtocol::sizeProblem(size).isEmpty()) {
        warn(tr("固件过小,请选择正确的固件"));
        info(tr("固件过小,请选择正确的固件"));
        return -1;
    }
    const QByteArray image = file.readAll();
    if (image.size() != size) {
        warn(tr("打开文件失败"));
        info(tr("打开文件失败"));
        return -1;
    }
    m_fileName->setText(path);
    m_image = image;
    if (size > 1024)
        m_firmwareSize->setText(tr("固件大小:") + QString::number(size / 1024.0, 'f', 1) +
                                QStringLiteral("KB   ") + QString::number(size) + tr("字节"));
    else
        m_firmwareSize->setText(tr("固件大小:") + QString::number(size) + tr("字节"));
    if (m_loadBin->isChecked())
        showBytes(m_image);
    QLOG_DEBUG() << QStringLiteral("固件长度：%1").arg(m_image.size());
    m_startDownload->setText(tr("开始下载"));
    info(tr("读取文件完成..."));
    return 0;
}

void UsbOtaDialog::on_pushButton_StartDownload_clicked()
{
    if (m_image.isEmpty() || m_transport->usb_disconnected())
        return;
    m_progress->setValue(0);
    m_downloading = true;
    m_noAnswerCount = 0;
    m_startDownload->setText(tr("正在下载"));
    m_startDownload->setEnabled(false);
    m_information->clear();
    info(tr("开始擦除..."));
    ota_start();
    m_noAnswerCount = 0;
    m_watchdog->start(WatchdogIntervalMs);
}

void UsbOtaDialog::usbreceivedata(const QByteArray &report)
{
    if (m_loadData->isChecked()) {
        showBytes(report);
        m_receive->verticalScrollBar()->setValue(m_receive->verticalScrollBar()->maximum());
    }
    if (m_downloading)
        ota_recv_cmd(report.left(UsbOtaProtocol::ReportSize));
}

void UsbOtaDialog::ota_recv_cmd(const QByteArray &report)
{
    switch (m_protocol.answer(report)) {
    case UsbOtaProtocol::Outcome::ErasingDone:
        info(tr("完成擦除"));
        info(tr("开始写入..."));
        break;
    case UsbOtaProtocol::Outcome::WritingDone:
        info(tr("写入完成"));
        break;
    case UsbOtaProtocol::Outcome::Failed:
        info(tr("下载失败"));
        failUpdate(tr("USB更新失败,设备应答错误"));
        break;
    default:
        break;
    }
}

void UsbOtaDialog::ota_send_cmd(cmd_type command)
{
    const QByteArray frame = m_protocol.commandFrame(command);
    if (frame.isEmpty()) {
        info(tr("下载失败"));
        failUpdate(tr("USB更新失败,设备应答错误"));
        return;
    }
    if (command == cmd_write_data) {
        int percent = int(double(m_protocol.packetIndex()) * UsbOtaProtocol::PacketSize /
                          m_protocol.imageLength() * 100);
        m_progress->setValue(percent >= 100 ? 99 : percent);
    }
    m_noAnswerCount = 0;
    m_transport->usb_write(frame);
}

void UsbOtaDialog::ota_start()
{
    m_protocol.setImage(m_image);
    m_protocol.start();
    m_startTime = QDateTime::currentSecsSinceEpoch();
    m_otaTimer->start(1);
}

void UsbOtaDialog::ota_stop(uint8_t status)
{
    if (status != UsbOtaProtocol::StatusSuccess) {
        qDebug("[log] fail ota stop %d\r\n", status);
    } else {
        qDebug("[log] success ota stop  %d\r\n", status);
        m_noAnswerCount = 0;
        m_downloading = false;
        m_watchdog->stop();
        m_endTime = QDateTime::currentSecsSinceEpoch();
        info(tr("下载烧写过程耗时") + QString::number(m_endTime - m_startTime) + tr("秒"));
        m_progress->setValue(100);
        info(tr("烧写完成..."));
        info(tr("本次下载结束"));
        m_transport->usb_close();
    }
    m_protocol.stop(status);
    m_otaTimer->stop();
}

uint32_t UsbOtaDialog::app_otas_crc_cal(uint32_t firmware_length)
{
    return m_protocol.checksum(firmware_length);
}

void UsbOtaDialog::mytimer_timeout()
{
    if (!m_downloading)
        return;
    ++m_noAnswerCount;
    QLOG_DEBUG() << QStringLiteral("time_out:%1").arg(m_noAnswerCount);
    if (m_noAnswerCount < m_noAnswerLimit)
        return;
    info(tr("下载超时"));
    failUpdate(tr("USB更新失败,超时"));
}

void UsbOtaDialog::otatimer_timeout()
{
    if (!m_protocol.isWaiting())
        m_noAnswerCount = 0;
    switch (m_protocol.tick()) {
    case UsbOtaProtocol::TickAction::None:
        return;
    case UsbOtaProtocol::TickAction::Send:
        ota_send_cmd(m_protocol.command());
        return;
    case UsbOtaProtocol::TickAction::Finish:
        // A failed write ends the update through usbsenderror.
        if (m_transport->usb_write(m_protocol.finishFrame()))
            ota_stop(UsbOtaProtocol::StatusSuccess);
        else if (m_downloading)
            failUpdate(tr("USB发送数据异常"));
        return;
    }
}

void UsbOtaDialog::on_pushButton_clearReceive_clicked()
{
    m_receive->clear();
}

void UsbOtaDialog::closeEvent(QCloseEvent *event)
{
    QLOG_DEBUG() << "closeEvent";
    m_otaTimer->stop();
    m_watchdog->stop();
    if (m_transport && m_transport->isRunning() && !m_transport->shutdown(JoinTimeoutMs))
        m_transport = nullptr;
    QDialog::closeEvent(event);
}
