// The USB OTA tester: loading files, the size labels, and flashing a fake device twice.
#include "FakeHidDevice.h"
#include "FakeUsbOtaDevice.h"
#include "TestMain.h"
#include "form/tester/UsbOtaDialog.h"
#include "logic/common/UsbOtaThread.h"
#include "qui/QUIHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

using namespace KelvarinTest;

namespace {

constexpr int kWait = 30000;

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 1) & 0xff);
    return bytes;
}

void quietTraces(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("[log]")))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

template <typename T> T *child(UsbOtaDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

void drop(UsbOtaDialog &dialog, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: the application delivers drops only during a drag.
    static_cast<QObject &>(dialog).event(&event);
}

} // namespace

class TestUsbOtaDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_boxes;
    QUIHelper::MessageBoxHandler m_previous;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(quietTraces);
        QVERIFY(m_dir.isValid());
        m_previous = QUIHelper::setMessageBoxHandler([this](const QString &text, int type) {
            m_boxes << QStringLiteral("%1:%2").arg(type).arg(text);
            return 0;
        });
    }
    void cleanupTestCase() { QUIHelper::setMessageBoxHandler(m_previous); }
    void init() { m_boxes.clear(); }

    void form()
    {
        FakeHidScope hid;
        UsbOtaDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("USB HID固件升级工具"));
        QVERIFY(dialog.acceptDrops());
        QCOMPARE(child<QPushButton>(dialog, "pushButton_openclose")->text(), QStringLiteral("打开USB"));
        QVERIFY(!child<QPushButton>(dialog, "pushButton_StartDownload")->isEnabled());
        QVERIFY(!child<QCheckBox>(dialog, "checkBox_loadbin")->isChecked());
        QCOMPARE(child<QLabel>(dialog, "label_FirmwareSize")->text(), QStringLiteral("固件大小:"));
        QVERIFY(!child<QTextEdit>(dialog, "textEdit_information")->acceptDrops());
    }

    void dropping()
    {
        FakeHidScope hid;
        UsbOtaDialog dialog;
        auto *fileName = child<QLineEdit>(dialog, "lineEdit_FileName");
        drop(dialog, writeFile(QStringLiteral("FW.BIN"), pattern(2048)));
        QVERIFY(fileName->text().isEmpty());
        QVERIFY(dialog.image().isEmpty());
        const QString path = writeFile(QStringLiteral("fw.bin"), pattern(2048));
        drop(dialog, path);
        QCOMPARE(fileName->text(), path);
        QCOMPARE(dialog.image(), pattern(2048));
        // No device is open: nothing to start.
        QVERIFY(!child<QPushButton>(dialog, "pushButton_StartDownload")->isEnabled());
        QVERIFY(m_boxes.isEmpty());
    }

    void loading_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::newRow("2048 bytes") << 2048 << QStringLiteral("固件大小:2.0KB   2048字节") << QString();
        QTest::newRow("1024 bytes") << 1024 << QStringLiteral("固件大小:1024字节") << QString();
        QTest::newRow("largest") << 983040 << QStringLiteral("固件大小:960.0KB   983040字节") << QString();
        QTest::newRow("too big") << 983041 << QString() << QStringLiteral("2:固件过大,请选择正确的固件");
        QTest::newRow("empty") << 0 << QString() << QStringLiteral("2:空的固件");
    }
    void loading()
    {
        QFETCH(int, size);
        QFETCH(QString, label);
        QFETCH(QString, box);
        FakeHidScope hid;
        UsbOtaDialog dialog;
        const int result = dialog.loadBinFile(writeFile(QStringLiteral("load.bin"), pattern(size)));
        QCOMPARE(result, box.isEmpty() ? 0 : -1);
        if (box.isEmpty()) {
            QCOMPARE(child<QLabel>(dialog, "label_FirmwareSize")->text(), label);
            QVERIFY(m_boxes.isEmpty());
        } else {
            QCOMPARE(m_boxes, QStringList{box});
            QVERIFY(dialog.image().isEmpty());
        }
    }

    void reportsOutsideAnUpdateAreOnlyShown()
    {
        FakeHidScope hid;
        UsbOtaDialog dialog;
        child<QCheckBox>(dialog, "checkBox_loaddata")->setChecked(true);
        dialog.usbreceivedata(FakeUsbOtaDevice::answer(1, 0x20000));
        QVERIFY(child<QPlainTextEdit>(dialog, "plainTextEdit_receive")
                    ->toPlainText()
                    .startsWith(QStringLiteral("0X01  0X01  0X00  0X00  0X00  0X00  0X02  0X00  ")));
        QCOMPARE(dialog.protocol().state(), uint8_t(0));
        QCOMPARE(dialog.protocol().baseAddress(), 0u);
    }

    // Pick the interface, open it, load by the file dialog, flash; then open and flash again.
    void flashTwice()
    {
        FakeHidScope hid;
        FakeHidInterface info;
        info.vendorId = 0x1234;
        info.productId = 0xab;
        info.product = QStringLiteral("Mouse OTA");
        info.interfaceNumber = 1;
        FakeHidDevice &device = hid.add(info);
        FakeUsbOtaDevice ota(device);

        UsbOtaDialog dialog;
        auto *list = child<QComboBox>(dialog, "comboBox_device_list");
        auto *openClose = child<QPushButton>(dialog, "pushButton_openclose");
        auto *start = child<QPushButton>(dialog, "pushButton_StartDownload");
        auto *progress = child<QProgressBar>(dialog, "progressBar_Download_Speed");
        auto *information = child<QTextEdit>(dialog, "textEdit_information");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), QStringLiteral("V:1234 P:ab I:1 N:Mouse OTA"));
        QCOMPARE(dialog.transport()->interfaceNumber, 1);

        openClose->click();
        QCOMPARE(openClose->text(), QStringLiteral("关闭USB"));
        QCOMPARE(child<QLabel>(dialog, "label_DevString")->text(), QStringLiteral("Mouse OTA"));
        QVERIFY(!start->isEnabled());

        const QByteArray image = pattern(5000);
        const QString path = writeFile(QStringLiteral("tester.bin"), image);
        QString title;
        QStringList filters;
        QTimer::singleShot(0, [&] {
            auto *fileDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!fileDialog)
                return;
            title = fileDialog->windowTitle();
            filters = fileDialog->nameFilters();
            fileDialog->selectFile(path);
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        child<QPushButton>(dialog, "pushButton_OpenFile")->click();
        QCOMPARE(title, QStringLiteral("打开固件文件"));
        QCOMPARE(filters, QStringList{QStringLiteral("BIN文件(*.bin)")});
        QCOMPARE(dialog.image(), image);
        QVERIFY(start->isEnabled());

        for (int round = 1; round <= 2; ++round) {
            start->click();
            QCOMPARE(start->text(), QStringLiteral("正在下载"));
            QVERIFY(dialog.isDownloading());
            QCOMPARE(dialog.watchdogTimer()->interval(), UsbOtaDialog::WatchdogIntervalMs);
            QTRY_VERIFY2_WITH_TIMEOUT(information->toPlainText().contains(QStringLiteral("本次下载结束")),
                                      qPrintable(information->toPlainText().right(2000)), kWait);
            QCOMPARE(progress->value(), 100);
            QVERIFY(!dialog.isDownloading());
            QVERIFY(!dialog.tickTimer()->isActive());
            QVERIFY(!dialog.watchdogTimer()->isActive());
            QCOMPARE(openClose->text(), QStringLiteral("打开USB"));
            QCOMPARE(ota.count(3), 2 * round);
            QCOMPARE(ota.count(5), 91 * round);
            QCOMPARE(ota.count(9), round);
            QTRY_COMPARE_WITH_TIMEOUT(device.closeCount(), round, kWait);
            openClose->click();
            QCOMPARE(openClose->text(), QStringLiteral("关闭USB"));
            QVERIFY(start->isEnabled());
        }
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(hid.backend().misuses(), 0);
    }

    // A version answer to a write ends the update: nothing after the image is erased, no finish.
    void outOfOrderAnswerFails()
    {
        FakeHidScope hid;
        FakeHidInterface info;
        info.vendorId = 0x1234;
        info.productId = 0xab;
        FakeHidDevice &device = hid.add(info);
        FakeUsbOtaDevice ota(device);
        ota.setOverride([](int code, int nth, QList<QByteArray> *replies) {
            if (code != 5 || nth != 3)
                return false;
            *replies << FakeUsbOtaDevice::answer(2, FakeUsbOtaDevice::DefaultVersion);
            return true;
        });

        UsbOtaDialog dialog;
        child<QPushButton>(dialog, "pushButton_openclose")->click();
        drop(dialog, writeFile(QStringLiteral("order.bin"), pattern(600)));
        child<QPushButton>(dialog, "pushButton_StartDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isDownloading(), kWait);
        QCOMPARE(m_boxes, QStringList{QStringLiteral("2:USB更新失败,设备应答错误")});
        QCOMPARE(dialog.protocol().state(), UsbOtaProtocol::StatusFailed);
        QVERIFY(!dialog.tickTimer()->isActive());
        QVERIFY(!dialog.watchdogTimer()->isActive());
        QVERIFY(child<QProgressBar>(dialog, "progressBar_Download_Speed")->value() < 100);
        QCOMPARE(ota.count(3), 1);
        QCOMPARE(ota.count(5), 3);
        QCOMPARE(ota.count(9), 0);
        QCOMPARE(hid.backend().misuses(), 0);
    }

    void watchdogGivesUp()
    {
        FakeHidScope hid;
        FakeHidInterface info;
        info.vendorId = 0x1234;
        info.productId = 0xab;
        FakeHidDevice &device = hid.add(info);
        FakeUsbOtaDevice ota(device);
        ota.setOverride([](int, int, QList<QByteArray> *) { return true; }); // never answers

        UsbOtaDialog dialog;
        child<QPushButton>(dialog, "pushButton_openclose")->click();
        drop(dialog, writeFile(QStringLiteral("dog.bin"), pattern(1000)));
        child<QPushButton>(dialog, "pushButton_StartDownload")->click();
        QTRY_COMPARE_WITH_TIMEOUT(ota.count(1), 1, kWait);
        QVERIFY(dialog.watchdogTimer()->isActive());
        for (int i = 0; i < UsbOtaDialog::NoAnswerLimit; ++i)
            dialog.mytimer_timeout();
        QCOMPARE(m_boxes, QStringList{QStringLiteral("2:USB更新失败,超时")});
        QVERIFY(!dialog.isDownloading());
        QVERIFY(!dialog.tickTimer()->isActive());
        QVERIFY(!dialog.watchdogTimer()->isActive());
        QVERIFY(child<QTextEdit>(dialog, "textEdit_information")
                    ->toPlainText()
                    .contains(QStringLiteral("下载超时")));
        QVERIFY(child<QPushButton>(dialog, "pushButton_StartDownload")->isEnabled());
        QCOMPARE(ota.count(1), 1);
    }

    void closingReleasesTheDevice()
    {
        FakeHidScope hid;
        FakeHidInterface info;
        info.vendorId = 0x1234;
        info.productId = 0xab;
        FakeHidDevice &device = hid.add(info);
        {
            UsbOtaDialog dialog;
            child<QPushButton>(dialog, "pushButton_openclose")->click();
            QCOMPARE(device.openCount(), 1);
            dialog.close();
            QVERIFY(!dialog.transport()->isRunning());
            QCOMPARE(device.closeCount(), 1);
        }
        QCOMPARE(device.closeCount(), 1);
        QCOMPARE(hid.backend().misuses(), 0);
    }
};

KELVARIN_TEST_MAIN(TestUsbOtaDialog)
#include "tst_app_usb_ota_dialog.moc"
