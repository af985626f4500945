// The USB-HID firmware update: its frames on the wire, whole updates through the engine, the
// transport and the probe, all on the scripted fake HID backend.
#include "FakeHidDevice.h"
#include "FakeUsbOtaDevice.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "Tool/OtaChecksum.h"
#include "config/Configurations.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/common/CheckOtaThread.h"
#include "logic/common/UsbOtaHelper.h"
#include "logic/common/UsbOtaProtocol.h"
#include "logic/common/UsbOtaThread.h"
#include "util/VerifiedFirmware.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

#include <atomic>

using namespace KelvarinTest;

namespace {

constexpr unsigned short kVid = 0x1234;
constexpr unsigned short kPid = 0x5678;
constexpr int kModel = 42;
constexpr int kWait = 30000;

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

FakeHidInterface otaInterface(int interfaceNumber = 1)
{
    FakeHidInterface info;
    info.vendorId = kVid;
    info.productId = kPid;
    info.manufacturer = QStringLiteral("Maker");
    info.product = QStringLiteral("Mouse OTA");
    info.interfaceNumber = interfaceNumber;
    return info;
}

DeviceHardwareInfo deviceInfo()
{
    DeviceHardwareInfo device;
    device.vendorId = kVid;
    device.productId = kPid;
    device.interfaceNumber = 0;
    device.model = kModel;
    return device;
}

QByteArray onWire(const QByteArray &frameHex)
{
    QByteArray report = QByteArray::fromHex(frameHex);
    report.append(QByteArray(65 - report.size(), '\0'));
    return report;
}

// Drives the protocol as the engine does, the device answering every frame at once.
struct DriveResult
{
    int frames[10] = {};
    bool waitedEveryTime = true;
};

DriveResult drive(UsbOtaProtocol &protocol)
{
    DriveResult result;
    protocol.start();
    for (int guard = 0; guard < 100000; ++guard) {
        const UsbOtaProtocol::TickAction action = protocol.tick();
        if (action == UsbOtaProtocol::TickAction::Finish) {
            protocol.finishFrame();
            ++result.frames[9];
            return result;
        }
        if (action != UsbOtaProtocol::TickAction::Send)
            continue;
        const cmd_type command = protocol.command();
        protocol.commandFrame(command);
        ++result.frames[command];
        // Nothing more goes out before the answer.
        if (protocol.tick() != UsbOtaProtocol::TickAction::None)
            result.waitedEveryTime = false;
        const quint32 value =
            command == cmd_get_base_addr ? FakeUsbOtaDevice::DefaultBase : FakeUsbOtaDevice::DefaultVersion;
        protocol.answer(FakeUsbOtaDevice::answer(command, value));
    }
    return result;
}

// Brings a protocol with the image to the write step, n packets written and answered.
void toWriting(UsbOtaProtocol &protocol, int packets)
{
    protocol.start();
    for (;;) {
        QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
        const cmd_type command = protocol.command();
        if (command == cmd_write_data && packets-- == 0)
            return;
        protocol.commandFrame(command);
        protocol.answer(FakeUsbOtaDevice::answer(
            command, command == cmd_get_base_addr ? FakeUsbOtaDevice::DefaultBase : 1));
    }
}

void quietTraces(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("[log]")))
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

class TestUsbOta : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("fw%1.bin").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    VerifiedFirmware verified(const QByteArray &bytes)
    {
        VerifiedFirmware firmware;
        firmware.path = writeFile(bytes);
        firmware.size = bytes.size();
        firmware.md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
        firmware.model = kModel;
        firmware.deviceKey = QStringLiteral("Maker-Mouse-22136-4660");
        return firmware;
    }

    static void checkEnded(FakeHidScope &hid, FakeHidDevice &device, UsbOtaHelper &engine)
    {
        QVERIFY(!engine.isUpdating());
        QVERIFY(!engine.transport());
        QVERIFY(!engine.tickTimer()->isActive());
        QVERIFY(!engine.answerTimer()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(device.closeCount(), device.openCount(), kWait);
        QCOMPARE(hid.backend().misuses(), 0);
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(quietTraces);
        QVERIFY(m_dir.isValid());
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QByteArray>("wire");

        const QByteArray image = pattern(300);
        QTest::newRow("get base address") << image << 1 << 1 << onWire("00 010000");
        QTest::newRow("get version") << image << 2 << 1 << onWire("00 020600");
        QTest::newRow("erase sector 1 at base 0x20000")
            << pattern(5000) << 3 << 2 << onWire("00 030600 00100200");
        QTest::newRow("full write") << image << 5 << 1
                                    << onWire("00 054000 00000200 3700" + image.left(55).toHex());
        // 300 = 5 x 55 + 25: the sixth packet has 25 bytes, its frame 34, its length field still 55.
        QTest::newRow("short last write")
            << image << 5 << 6 << onWire("00 054000 13010200 3700" + image.mid(275).toHex());
        QTest::newRow("finish") << (QByteArray(256, '\x5a') + "123456789") << 9 << 1
                                << onWire("00 090800 09010000 bd17856a");
    }
    void frames()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, code);
        QFETCH(int, nth);
        QFETCH(QByteArray, wire);

        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());
        UsbOtaThread transport;
        transport.vendorId = kVid;
        transport.productId = kPid;
        transport.interfaceNumber = 1;
        QVERIFY(transport.usb_open());

        UsbOtaProtocol protocol;
        protocol.setImage(image);
        protocol.start();
        QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
        protocol.answer(FakeUsbOtaDevice::answer(1, 0x20000));
        QByteArray frame;
        for (int i = 0; i < nth; ++i)
            frame = code == cmd_reset ? protocol.finishFrame() : protocol.commandFrame(cmd_type(code));
        QVERIFY(transport.usb_write(frame));
        QCOMPARE(device.writes().last().toHex(' '), wire.toHex(' '));
    }

    void wholeUpdate_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one sector") << 4096;
        QTest::newRow("one byte into the second sector") << 4097;
        QTest::newRow("40 full packets") << 55 * 40;
    }
    void wholeUpdate()
    {
        QFETCH(int, size);
        FakeHidScope hid;
        hid.add(otaInterface(0)); // the device's own interface is not touched
        FakeHidDevice &device = hid.add(otaInterface(1));
        FakeUsbOtaDevice ota(device);
        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        const QByteArray image = pattern(size);
        DeviceHardwareInfo info = deviceInfo();

        engine.openUsb(verified(image), info);
        QVERIFY(engine.isUpdating());
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() >= 100, kWait);

        QCOMPARE(ota.count(1), 1);
        QCOMPARE(ota.count(2), 1);
        QCOMPARE(ota.count(3), (size + 4095) / 4096);
        QCOMPARE(ota.count(5), (size + 54) / 55);
        QCOMPARE(ota.count(9), 1);
        for (int i = 0; i < progress.size() - 1; ++i) {
            const int value = progress.at(i).first().toInt();
            QVERIFY2(value >= 0 && value <= 99, qPrintable(QString::number(value)));
        }
        QCOMPARE(progress.last().first().toInt(), 100);

        // The packets carry the image at consecutive addresses; the finish frame its length and checksum.
        QByteArray written;
        quint32 address = FakeUsbOtaDevice::DefaultBase;
        for (const QByteArray &frame : ota.frames(5)) {
            QCOMPARE(qFromLittleEndian<quint32>(frame.constData() + 4), address);
            written += frame.mid(10, 55);
            address += 55;
        }
        QCOMPARE(written.left(size), image);
        QVERIFY(written.mid(size).count('\0') == written.size() - size);
        const QByteArray finish = ota.frames(9).first();
        const quint32 crc = OtaChecksum::ofImage(image, quint32(size));
        QCOMPARE(qFromLittleEndian<quint32>(finish.constData() + 4), quint32(size));
        QCOMPARE(qFromLittleEndian<quint32>(finish.constData() + 8), crc);
        QCOMPARE(device.writes().last(), finish);

        checkEnded(hid, device, engine);
        QCOMPARE(device.openCount(), 1);
        QCOMPARE(hid.backend().devices().first()->openCount(), 0);
        QCOMPARE(progress.count(), ota.count(5) + 1);
    }

    // After the first tick, the device's answers alone carry the update to its end: the loop
    // delivers the transport's reports and queued calls but never a timer.
    void answersPaceTheUpdate()
    {
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface(1));
        FakeUsbOtaDevice ota(device);
        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        const QByteArray image = pattern(55 * 40);
        DeviceHardwareInfo info = deviceInfo();

        engine.openUsb(verified(image), info);
        QElapsedTimer bound;
        bound.start();
        while (device.writes().isEmpty() && bound.elapsed() < kWait)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while ((progress.isEmpty() || progress.last().first().toInt() < 100) && bound.elapsed() < kWait) {
            QCoreApplication::sendPostedEvents();
            QThread::yieldCurrentThread();
        }
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toInt(), 100);
        QCOMPARE(ota.count(5), 40);
        QCOMPARE(ota.count(9), 1);
        checkEnded(hid, device, engine);
    }

    void largestImage()
    {
        UsbOtaProtocol protocol;
        protocol.setImage(pattern(UsbOtaProtocol::MaxImageSize));
        const DriveResult result = drive(protocol);
        QVERIFY(result.waitedEveryTime);
        QCOMPARE(result.frames[1], 1);
        QCOMPARE(result.frames[2], 1);
        QCOMPARE(result.frames[3], 240);
        QCOMPARE(result.frames[5], 17874);
        QCOMPARE(result.frames[9], 1);
    }

    void loadBinFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("result");
        QTest::newRow("largest") << 983040 << 0;
        QTest::newRow("one byte too big") << 983041 << -1;
        QTest::newRow("empty") << 0 << -1;
        QTest::newRow("256 bytes: nothing under the checksum") << 256 << -1;
        QTest::newRow("257 bytes") << 257 << 0;
    }
    void loadBinFile()
    {
        QFETCH(int, size);
        QFETCH(int, result);
        UsbOtaHelper engine;
        LogCapture log;
        QCOMPARE(engine.loadBinFile(writeFile(pattern(size))), result);
        if (size > UsbOtaProtocol::MaxImageSize)
            QCOMPARE(log.linesWith(QStringLiteral("firmware too big")).size(), 1);
        QCOMPARE(engine.loadBinFile(m_dir.filePath(QStringLiteral("missing.bin"))), -1);
    }

    void answers_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("packets");      // -1: while erasing (first erase awaited)
        QTest::addColumn<QByteArray>("first"); // an answer before, when not empty
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("outcome");

        using O = UsbOtaProtocol::Outcome;
        const QByteArray moved = FakeUsbOtaDevice::answer(1, 0x30000);
        const QByteArray same = FakeUsbOtaDevice::answer(1, FakeUsbOtaDevice::DefaultBase);
        const QByteArray version = FakeUsbOtaDevice::answer(2, FakeUsbOtaDevice::DefaultVersion);
        const QByteArray none;
        QTest::newRow("writing: unknown code")
            << 9000 << 2 << none << FakeUsbOtaDevice::answer(7) << int(O::Failed);
        QTest::newRow("writing: an erase answer")
            << 9000 << 2 << none << FakeUsbOtaDevice::answer(3) << int(O::Failed);
        QTest::newRow("writing: base address moved") << 9000 << 2 << none << moved << int(O::Failed);
        // Asked again, the handshake would erase the sector after the image's last one.
        QTest::newRow("writing: same base address") << 9000 << 2 << none << same << int(O::Failed);
        QTest::newRow("writing: a version answer") << 9000 << 2 << none << version << int(O::Failed);
        QTest::newRow("writing: a finish answer")
            << 9000 << 2 << none << FakeUsbOtaDevice::answer(9) << int(O::Failed);
        QTest::newRow("writing: a second answer to one packet")
            << 9000 << 2 << FakeUsbOtaDevice::answer(5) << FakeUsbOtaDevice::answer(5) << int(O::Failed);
        QTest::newRow("writing: the packet's answer")
            << 9000 << 2 << none << FakeUsbOtaDevice::answer(5) << int(O::Continue);
        QTest::newRow("erasing: same base address") << 9000 << -1 << none << same << int(O::Failed);
        QTest::newRow("erasing: a version answer") << 257 << -1 << none << version << int(O::Failed);
        QTest::newRow("writing: a short report")
            << 9000 << 2 << none << QByteArray("\x05\x05", 2) << int(O::Failed);
        QTest::newRow("erasing: a write answer")
            << 9000 << -1 << none << FakeUsbOtaDevice::answer(5) << int(O::Failed);
        QTest::newRow("erasing: unknown code")
            << 9000 << -1 << none << FakeUsbOtaDevice::answer(0x7f) << int(O::Failed);
        QTest::newRow("erasing: base address moved") << 9000 << -1 << none << moved << int(O::Failed);
        QTest::newRow("erasing: the sector's answer")
            << 9000 << -1 << none << FakeUsbOtaDevice::answer(3) << int(O::Continue);
    }
    void answers()
    {
        QFETCH(int, size);
        QFETCH(int, packets);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, answer);
        QFETCH(int, outcome);
        UsbOtaProtocol protocol;
        protocol.setImage(pattern(size));
        if (packets >= 0) {
            toWriting(protocol, packets);
            protocol.commandFrame(cmd_write_data);
        } else {
            protocol.start();
            protocol.tick();
            protocol.commandFrame(cmd_get_base_addr);
            protocol.answer(FakeUsbOtaDevice::answer(1, FakeUsbOtaDevice::DefaultBase));
            protocol.tick();
            protocol.commandFrame(cmd_get_version);
            protocol.answer(FakeUsbOtaDevice::answer(2, 1));
            QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
            protocol.commandFrame(cmd_erase_sector);
        }
        if (!first.isEmpty())
            QCOMPARE(protocol.answer(first), UsbOtaProtocol::Outcome::Continue);
        QCOMPARE(int(protocol.answer(answer)), outcome);
        if (outcome == int(UsbOtaProtocol::Outcome::Failed)) {
            QCOMPARE(protocol.state(), UsbOtaProtocol::StatusFailed);
            QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::None);
        } else {
            QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
        }
    }

    // Past the image's end no erase or write is built, whatever led there.
    void noFrameOutsideTheImage()
    {
        UsbOtaProtocol protocol;
        protocol.setImage(pattern(257));
        toWriting(protocol, 0);
        QVERIFY(protocol.commandFrame(cmd_erase_sector).isEmpty());
        QCOMPARE(protocol.state(), UsbOtaProtocol::StatusFailed);
        toWriting(protocol, 0);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!protocol.commandFrame(cmd_write_data).isEmpty());
        QVERIFY(protocol.commandFrame(cmd_write_data).isEmpty());
        QCOMPARE(protocol.state(), UsbOtaProtocol::StatusFailed);
    }

    // A base address the image does not fit after would wrap the erases round to address 0.
    void imageMustFitAfterTheBaseAddress_data()
    {
        QTest::addColumn<quint32>("base");
        QTest::addColumn<int>("outcome");
        QTest::newRow("last sector of the address space")
            << 0xFFFFF000u << int(UsbOtaProtocol::Outcome::Failed);
        QTest::newRow("image ends at the top")
            << quint32(0x100000000ull - 9000) << int(UsbOtaProtocol::Outcome::Continue);
    }
    void imageMustFitAfterTheBaseAddress()
    {
        QFETCH(quint32, base);
        QFETCH(int, outcome);
        UsbOtaProtocol protocol;
        protocol.setImage(pattern(9000));
        protocol.start();
        QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
        protocol.commandFrame(cmd_get_base_addr);
        QCOMPARE(int(protocol.answer(FakeUsbOtaDevice::answer(1, base))), outcome);
    }

    // An unknown answer before erasing asks again.
    void unknownAnswerBeforeErasing()
    {
        UsbOtaProtocol protocol;
        protocol.setImage(pattern(300));
        protocol.start();
        protocol.tick();
        protocol.commandFrame(cmd_get_base_addr);
        for (int i = 0; i < UsbOtaProtocol::MaxUnknownAnswers; ++i) {
            QCOMPARE(protocol.answer(FakeUsbOtaDevice::answer(0x44)), UsbOtaProtocol::Outcome::Unknown);
            QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::Send);
            QCOMPARE(protocol.command(), cmd_get_base_addr);
            protocol.commandFrame(cmd_get_base_addr);
        }
        // A bounded number of times.
        QCOMPARE(protocol.answer(FakeUsbOtaDevice::answer(0x44)), UsbOtaProtocol::Outcome::Failed);
        QCOMPARE(protocol.tick(), UsbOtaProtocol::TickAction::None);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("opens");
        QTest::newRow("unexpected answer while writing") << "unknown" << 1;
        QTest::newRow("base address moved") << "moved" << 1;
        QTest::newRow("base address again while writing") << "again" << 1;
        QTest::newRow("version again while writing") << "version" << 1;
        QTest::newRow("finish answer while writing") << "finish" << 1;
        QTest::newRow("write fails") << "writeFails" << 1;
        QTest::newRow("finish frame not written") << "finishFails" << 1;
        QTest::newRow("device lost") << "unplug" << 1;
        QTest::newRow("no update interface") << "noInterface" << 0;
        QTest::newRow("update interface cannot be opened") << "openFails" << 0;
    }
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(int, opens);
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface(scenario == QLatin1String("noInterface") ? 2 : 1));
        FakeUsbOtaDevice ota(device);
        const QByteArray image = pattern(600); // 11 packets
        ota.setOverride([&](int code, int nth, QList<QByteArray> *replies) {
            if (code != 5)
                return false;
            if (scenario == QLatin1String("unknown") && nth == 3) {
                *replies << FakeUsbOtaDevice::answer(0x66);
                return true;
            }
            if (scenario == QLatin1String("moved") && nth == 3) {
                *replies << FakeUsbOtaDevice::answer(1, 0x40000);
                return true;
            }
            if (scenario == QLatin1String("again") && nth == 3) {
                *replies << FakeUsbOtaDevice::answer(1, FakeUsbOtaDevice::DefaultBase);
                return true;
            }
            if (scenario == QLatin1String("version") && nth == 3) {
                *replies << FakeUsbOtaDevice::answer(2, FakeUsbOtaDevice::DefaultVersion);
                return true;
            }
            if (scenario == QLatin1String("finish") && nth == 3) {
                *replies << FakeUsbOtaDevice::answer(9);
                return true;
            }
            if (scenario == QLatin1String("writeFails") && nth == 3)
                device.setWriteFails(true);
            if (scenario == QLatin1String("finishFails") && nth == 11)
                device.setWriteFails(true);
            if (scenario == QLatin1String("unplug") && nth == 3) {
                device.unplug();
                return true;
            }
            return false;
        });
        if (scenario == QLatin1String("openFails"))
            device.setOpenFails(true);

        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        DeviceHardwareInfo info = deviceInfo();
        engine.openUsb(verified(image), info);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() == -1, kWait);
        QCOMPARE(engine.protocol().state(), UsbOtaProtocol::StatusFailed);
        for (const QList<QVariant> &value : progress)
            QVERIFY(value.first().toInt() < 100);
        QCOMPARE(device.openCount(), opens);
        checkEnded(hid, device, engine);
        QCOMPARE(progress.last().first().toInt(), -1);
        QCOMPARE(ota.count(9), 0);
        // Every erase lies inside the image.
        for (const QByteArray &erase : ota.frames(3))
            QVERIFY(qFromLittleEndian<quint32>(erase.constData() + 4) <
                    FakeUsbOtaDevice::DefaultBase + quint32(image.size()));

        // The engine is free again: the next update runs to its end.
        if (scenario == QLatin1String("finish")) {
            progress.clear();
            engine.openUsb(verified(image), info);
            QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && (progress.last().first().toInt() == 100 ||
                                                             progress.last().first().toInt() == -1),
                                     kWait);
            QCOMPARE(progress.last().first().toInt(), 100);
            QCOMPARE(ota.count(9), 1);
            checkEnded(hid, device, engine);
        }
    }

    // Only the verified file goes into a device of the model it was announced for.
    void refusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not verified") << "invalid";
        QTest::newRow("another model") << "model";
        QTest::newRow("file changed after verifying") << "md5";
        QTest::newRow("size differs") << "size";
        QTest::newRow("nothing under the checksum") << "small";
    }
    void refusals()
    {
        QFETCH(QString, fault);
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());
        FakeUsbOtaDevice ota(device);
        VerifiedFirmware firmware = verified(pattern(fault == QLatin1String("small") ? 256 : 1000));
        DeviceHardwareInfo info = deviceInfo();
        if (fault == QLatin1String("invalid"))
            firmware.md5.clear();
        if (fault == QLatin1String("model"))
            info.model = kModel + 1;
        if (fault == QLatin1String("md5")) {
            QFile file(firmware.path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("X");
        }
        if (fault == QLatin1String("size"))
            firmware.size += 1;

        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        engine.openUsb(firmware, info);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().first().toInt(), -1);
        QCOMPARE(device.openCount(), 0);
        QVERIFY(device.writes().isEmpty());
        checkEnded(hid, device, engine);
    }

    void answerTimeout()
    {
        Configurations::get()->setValue(QStringLiteral("/Setting/OtaAnswerTimeoutMs"), 4321);
        Configurations::get()->load();
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());
        FakeUsbOtaDevice ota(device);
        ota.setOverride([](int code, int, QList<QByteArray> *) { return code == 3; }); // erases go unanswered
        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        DeviceHardwareInfo info = deviceInfo();
        engine.openUsb(verified(pattern(5000)), info);
        QTRY_COMPARE_WITH_TIMEOUT(ota.count(3), 1, kWait);
        QVERIFY(engine.answerTimer()->isActive());
        QVERIFY(engine.answerTimer()->isSingleShot());
        QCOMPARE(engine.answerTimer()->interval(), 4321);
        QVERIFY(progress.isEmpty());
        QMetaObject::invokeMethod(&engine, "answerTimeout");
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().first().toInt(), -1);
        QCOMPARE(ota.count(3), 1);
        checkEnded(hid, device, engine);
        Configurations::get()->setValue(QStringLiteral("/Setting/OtaAnswerTimeoutMs"), 5000);
        Configurations::get()->load();
    }

    void probe_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("opens");
        QTest::newRow("ready") << "ready" << true << 1;
        QTest::newRow("other bytes, at once") << "other" << false << 1;
        QTest::newRow("silence until the time-out") << "silence" << false << 1;
        QTest::newRow("read error") << "readError" << false << 1;
        QTest::newRow("no update interface") << "noInterface" << false << 0;
        QTest::newRow("open fails") << "openFails" << false << 0;
        QTest::newRow("write fails") << "writeFails" << false << 1;
    }
    void probe()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, result);
        QFETCH(int, opens);
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface(scenario == QLatin1String("noInterface") ? 3 : 1));
        FakeUsbOtaDevice ota(device);
        ota.setOverride([&](int, int, QList<QByteArray> *replies) {
            if (scenario == QLatin1String("other")) {
                *replies << QByteArray::fromHex("0a000103").leftJustified(64, '\0');
                return true;
            }
            if (scenario == QLatin1String("readError"))
                device.failNextRead();
            return scenario == QLatin1String("silence") || scenario == QLatin1String("readError");
        });
        if (scenario == QLatin1String("openFails"))
            device.setOpenFails(true);
        if (scenario == QLatin1String("writeFails"))
            device.setWriteFails(true);

        std::atomic<qint64> now{1000};
        UsbOtaHelper engine;
        engine.setProbeClock([&now] { return now.load(); });
        QSignalSpy spy(&engine, &UsbOtaHelper::checkOtaResult);
        DeviceHardwareInfo info = deviceInfo();
        engine.checkOta(info);
        QPointer<CheckOtaThread> probe = engine.lastProbe();
        QVERIFY(probe);
        if (scenario == QLatin1String("silence")) {
            QTRY_COMPARE_WITH_TIMEOUT(device.writes().size(), 1, kWait);
            QVERIFY(spy.isEmpty());
            now += CheckOtaThread::TimeoutMs;
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
        QCOMPARE(spy.first().first().toBool(), result);
        QTRY_VERIFY_WITH_TIMEOUT(probe.isNull(), kWait);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(device.openCount(), opens);
        QCOMPARE(device.closeCount(), opens);
        QCOMPARE(hid.backend().misuses(), 0);
        if (opens && scenario != QLatin1String("writeFails"))
            QCOMPARE(device.writes().first().toHex(), QByteArray("000a000102"));
    }

    // During an update nothing else opens the update interface.
    void probeRefusedDuringAnUpdate()
    {
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());
        FakeUsbOtaDevice ota(device);
        ota.setOverride([](int code, int nth, QList<QByteArray> *) { return code == 5 && nth == 2; });
        UsbOtaHelper engine;
        QSignalSpy progress(&engine, &UsbOtaHelper::upgradeProgress);
        QSignalSpy checked(&engine, &UsbOtaHelper::checkOtaResult);
        DeviceHardwareInfo info = deviceInfo();
        engine.openUsb(verified(pattern(600)), info);
        QTRY_COMPARE_WITH_TIMEOUT(ota.count(5), 2, kWait);

        engine.checkOta(info);
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().toBool(), false);
        QVERIFY(!engine.lastProbe());
        QCOMPARE(device.openCount(), 1);

        device.queueReport(FakeUsbOtaDevice::answer(5));
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() == 100, kWait);
        QCOMPARE(ota.count(0x0a), 0);
        QCOMPARE(ota.count(5), 11);
        checkEnded(hid, device, engine);
    }

    void deviceList()
    {
        FakeHidScope hid;
        QList<FakeHidDevice *> devices;
        for (int i = 0; i < 101; ++i) {
            FakeHidInterface info = otaInterface(i % 4);
            info.productId = quint16(0x100 + i);
            info.product = QStringLiteral("Device %1").arg(i);
            devices << &hid.add(info);
        }
        LogCapture log;
        const QVector<UsbOtaDeviceEntry> &table = UsbOtaThread::hid_device_list_refresh();
        QCOMPARE(table.size(), 100);
        QCOMPARE(table.last().product, QStringLiteral("Device 99"));
        QCOMPARE(table.last().productId, quint16(0x100 + 99));
        QCOMPARE(table.at(3).interfaceNumber, 3);
        QCOMPARE(log.linesWith(QStringLiteral("device_num err >100")).size(), 1);
        QCOMPARE(hid.backend().openEnumerations(), 0);

        for (int i = 0; i < 98; ++i)
            devices.at(i)->unplug();
        UsbOtaThread::hid_device_list_refresh();
        QCOMPARE(table.at(0).product, QStringLiteral("Device 98"));
        QCOMPARE(table.at(2).product, QStringLiteral("Device 100"));
        QCOMPARE(table.at(3).vendorId, quint16(0));
        QVERIFY(table.at(3).product.isEmpty());
    }

    void transportOpenAndRelease()
    {
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());

        UsbOtaThread missing;
        missing.vendorId = kVid;
        missing.productId = kPid;
        missing.interfaceNumber = 7;
        QSignalSpy errors(&missing, &UsbOtaThread::usb_send_error);
        QVERIFY(!missing.usb_open());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("nullptr"));
        QCOMPARE(missing.usb_disconnected(), 1);
        QVERIFY(!missing.usb_write(QByteArray("\x01\x00\x00", 3)));
        QVERIFY(device.writes().isEmpty());

        // A closed transport releases its handle; it opens again.
        auto *transport = new UsbOtaThread;
        transport->vendorId = kVid;
        transport->productId = kPid;
        transport->interfaceNumber = 1;
        QSignalSpy connected(transport, &UsbOtaThread::usb_connect);
        QSignalSpy reports(transport, &UsbOtaThread::new_data);
        QSignalSpy disconnected(transport, &UsbOtaThread::usb_disconnect);
        transport->start();
        QVERIFY(transport->usb_open());
        QCOMPARE(connected.first().first().toString(), QStringLiteral("Mouse OTA"));
        device.queueReport(FakeUsbOtaDevice::answer(3));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, kWait);
        QCOMPARE(reports.first().first().toByteArray(), FakeUsbOtaDevice::answer(3));
        transport->usb_close();
        QCOMPARE(disconnected.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(device.closeCount(), 1, kWait);
        QVERIFY(transport->usb_open());
        transport->usb_resume();
        QCOMPARE(device.openCount(), 2);

        // A report read just before a closing and not yet delivered belongs to the closed
        // opening: the next one never sees it (an old update's answer would derail a new one).
        device.queueReport(FakeUsbOtaDevice::answer(9));
        const QDeadlineTimer read(kWait);
        while (device.pendingReports() > 0 && !read.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(device.pendingReports(), 0);
        transport->usb_close();
        QVERIFY(transport->usb_open());
        transport->usb_resume();
        QCoreApplication::sendPostedEvents(transport, QEvent::MetaCall);
        device.queueReport(FakeUsbOtaDevice::answer(5));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, kWait);
        QCOMPARE(reports.last().first().toByteArray(), FakeUsbOtaDevice::answer(5));

        // A lost device is reported and released.
        device.failNextRead();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(device.closeCount(), 3, kWait);
        QCOMPARE(transport->usb_disconnected(), 1);

        // A deleted transport releases its handle.
        QVERIFY(transport->usb_open());
        QVERIFY(transport->shutdown(UsbOtaHelper::JoinTimeoutMs));
        delete transport;
        QCOMPARE(device.closeCount(), 4);
        QCOMPARE(hid.backend().misuses(), 0);
    }
};

KELVARIN_TEST_MAIN(TestUsbOta)
#include "tst_app_usb_ota.moc"
