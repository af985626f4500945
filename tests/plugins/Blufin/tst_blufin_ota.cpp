#include "BlueToothHelper.h"
#include "FakeBleTransport.h"
#include "OtaChecksum.h"
#include "OtaImp.h"
#include "TestMain.h"

#include <QMutex>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using KelvarinTest::FakeBleTransport;
using Peripheral = FakeBleTransport::Peripheral;
using Service = FakeBleTransport::Service;
using Characteristic = FakeBleTransport::Characteristic;

namespace {

const QString Command = QStringLiteral("{02f00000-0000-0000-0000-00000000ff01}");
const QString Answer = QStringLiteral("{02f00000-0000-0000-0000-00000000ff02}");
// 00 01, two bytes not examined, base address 0x20000.
const QByteArray FirstAnswer = QByteArray::fromHex("0001aaaa00000200");

QString idOf(int n)
{
    return QStringLiteral("BluetoothLE#BluetoothLEaa:bb:cc:dd:ee:ff-11:22:33:44:55:%1")
        .arg(n, 2, 10, QLatin1Char('0'));
}

Service otaService(bool failWrites = false)
{
    Characteristic command{Command, BleProperty::Write, false, failWrites};
    Characteristic answer{Answer, BleProperty::Notify, true};
    return {QStringLiteral("{02f00000-0000-0000-0000-00000000fe00}"), {command, answer}};
}

Peripheral device(int n, bool connected = true, bool failWrites = false)
{
    Peripheral p;
    p.id = idOf(n);
    p.name = QStringLiteral("K%1").arg(n);
    p.connected = connected;
    p.services = {otaService(failWrites)};
    return p;
}

QByteArray image(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xFF);
    return bytes;
}

uint32_t le32(const QByteArray &data, int at)
{
    return uint32_t(uint8_t(data.at(at))) | uint32_t(uint8_t(data.at(at + 1))) << 8 |
           uint32_t(uint8_t(data.at(at + 2))) << 16 | uint32_t(uint8_t(data.at(at + 3))) << 24;
}

// The helper over a fake radio whose devices answer update commands: the first answer to the
// start command, then an acknowledgement to every erase and write, nothing to the reboot. An
// erase numbered silentErase (from 1) is not answered.
struct Rig
{
    FakeBleTransport fake;
    std::unique_ptr<BlueToothHelper> helper{new BlueToothHelper(fake.borrow())};
    QTemporaryDir dir;
    QByteArray firstAnswer = FirstAnswer;
    bool answerStart = true;
    std::atomic<int> silentErase{0};
    std::atomic<int> erases{0};
    QMutex mutex;
    QList<int> progress; // collected on the test's thread
    QStringList errors;

    Rig()
    {
        helper->setOtaAnswerTimeout(300);
        helper->setFilters([](const WinRtBleDevice &) { return true; },
                           [](const WinRtBleDevice &, const QString &) { return false; });
        helper->setLogger([this](BlueToothHelperInteface::LogType type, const QString &text) {
            QMutexLocker lock(&mutex);
            if (type == BlueToothHelper::Error)
                errors << text;
        });
        QObject::connect(
            helper.get(), &BlueToothHelper::upgradeProgress, helper.get(),
            [this](int value) { progress << value; }, Qt::QueuedConnection);
        fake.setAnswerer(Answer, [this](const FakeBleTransport::Write &write) -> QByteArray {
            if (write.uuid.compare(Command, Qt::CaseInsensitive) != 0 || write.data.isEmpty())
                return QByteArray();
            switch (uint8_t(write.data.at(0))) {
            case OtaImp::StartCommand:
                return answerStart ? firstAnswer : QByteArray();
            case OtaImp::PageErase:
                return ++erases == silentErase ? QByteArray() : QByteArray(1, '\0');
            case OtaImp::WriteData:
                return QByteArray(1, '\0');
            default:
                return QByteArray();
            }
        });
    }
    ~Rig() { helper.reset(); }

    bool scan()
    {
        QSignalSpy finished(helper.get(), &BlueToothHelper::onFinish);
        helper->scan();
        return finished.wait(20000) || finished.size() > 0;
    }

    QString file(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("fw.bin"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

    QVector<QByteArray> frames() const
    {
        QVector<QByteArray> out;
        for (const FakeBleTransport::Write &w : fake.writes()) {
            if (w.uuid.compare(Command, Qt::CaseInsensitive) == 0)
                out << w.data;
        }
        return out;
    }

    QList<int> progressSeen()
    {
        QMutexLocker lock(&mutex);
        return progress;
    }
    QStringList errorLines()
    {
        QMutexLocker lock(&mutex);
        return errors;
    }
};

} // namespace

class TestBlufinOta : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole"); // the accumulation itself, not an image
        QTest::addColumn<uint>("expected");
        QTest::newRow("abc") << QByteArray("abc") << true << 0x137D989Bu;
        QTest::newRow("265 bytes") << (QByteArray(256, '\x5A') + "123456789") << false << 0x6A8517BDu;
        QTest::newRow("256 bytes") << QByteArray(256, '\x11') << false << 0u;
    }
    void checksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(uint, expected);
        const uint32_t got =
            whole ? OtaChecksum::update(0, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size())
                  : OtaImp::checksum(bytes);
        QCOMPARE(got, expected);
    }

    void wholeUpdateOf4096Bytes()
    {
        Rig rig;
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        const QByteArray content = image(4096);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());

        QTRY_VERIFY_WITH_TIMEOUT(rig.frames().size() == 1 + 1 + 18 + 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.helper->isUpgrading(), 20000);
        const QVector<QByteArray> frames = rig.frames();
        QCOMPARE(frames.at(0), QByteArray::fromHex("010000000000000000"));
        // One erase at the base address.
        QCOMPARE(frames.at(1), QByteArray::fromHex("03040000000200"));
        // 17 full writes, then one of 101 bytes.
        for (int i = 0; i < 18; ++i) {
            const QByteArray &frame = frames.at(2 + i);
            const int length = i < 17 ? 235 : 101;
            QCOMPARE(frame.size(), 9 + length);
            QCOMPARE(uint8_t(frame.at(0)), uint8_t(5));
            QCOMPARE(int(uint8_t(frame.at(1)) | uint8_t(frame.at(2)) << 8), length + 6);
            QCOMPARE(le32(frame, 3), 0x20000u + uint32_t(i) * 235u);
            QCOMPARE(int(uint8_t(frame.at(7)) | uint8_t(frame.at(8)) << 8), length);
            QCOMPARE(frame.mid(9), content.mid(i * 235, length));
        }
        QCOMPARE(frames.at(2).left(9), QByteArray::fromHex("05f10000000200eb00"));
        // The reboot frame: size and checksum.
        const QByteArray reboot = frames.last();
        QCOMPARE(reboot.size(), 11);
        QCOMPARE(reboot.left(3), QByteArray::fromHex("090800"));
        QCOMPARE(le32(reboot, 3), 4096u);
        QCOMPARE(le32(reboot, 7), OtaChecksum::ofImage(content, content.size()));

        QList<int> expected;
        for (int step = 1; step <= 18; ++step)
            expected << step * 100 / 20;
        expected << 100;
        QTRY_COMPARE_WITH_TIMEOUT(rig.progressSeen(), expected, 20000);
        QCOMPARE(expected.first(), 5);
        QCOMPARE(rig.errorLines(), QStringList());
    }

    // A size that is a multiple of 235 has no short chunk and still ends at 100.
    void sizeOfWholeChunks()
    {
        Rig rig;
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        const QByteArray content = image(235 * 20);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());
        QTRY_VERIFY_WITH_TIMEOUT(rig.progressSeen().contains(100), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.frames().size(), 1 + 2 + 20 + 1, 20000);
        for (int i = 3; i < 23; ++i)
            QCOMPARE(rig.frames().at(i).size(), 9 + 235);
    }

    void noAnswerToTheThirdErase()
    {
        Rig rig;
        rig.silentErase = 3;
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        const QByteArray content = image(3 * 4096);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());
        QTRY_VERIFY_WITH_TIMEOUT(rig.progressSeen().contains(-1), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.helper->isUpgrading(), 20000);
        const int total = 3 + (3 * 4096 + 234) / 235 + 1;
        QCOMPARE(rig.progressSeen(), (QList<int>{100 / total, 200 / total, 300 / total, -1}));
        for (const QByteArray &frame : rig.frames())
            QVERIFY(uint8_t(frame.at(0)) != OtaImp::WriteData && uint8_t(frame.at(0)) != OtaImp::Reboot);
        QCOMPARE(rig.frames().size(), 1 + 3);
        QVERIFY(!rig.errorLines().isEmpty());
    }

    // Every way an update cannot start or go on ends with -1 and an Error line.
    void failures_data()
    {
        QTest::addColumn<QVector<Peripheral>>("peripherals");
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("givenSize");
        QTest::addColumn<QByteArray>("firstAnswer"); // empty: no answer
        QTest::addColumn<int>("framesWritten");

        const QVector<Peripheral> one{device(1)};
        QTest::newRow("256-byte image") << one << 256 << 256 << FirstAnswer << 0;
        QTest::newRow("file longer than the size") << one << 5000 << 4096 << FirstAnswer << 0;
        QTest::newRow("file shorter than the size") << one << 4000 << 4096 << FirstAnswer << 0;
        QTest::newRow("missing file") << one << -1 << 4096 << FirstAnswer << 0;
        QTest::newRow("no device with the service")
            << QVector<Peripheral>{} << 4096 << 4096 << FirstAnswer << 0;
        // The named device is flashed or none: never another one offering the service.
        Peripheral bare = device(1);
        bare.services.clear();
        QTest::newRow("named device without the service, another with it")
            << QVector<Peripheral>{bare, device(2)} << 4096 << 4096 << FirstAnswer << 0;
        QTest::newRow("named device not connected, another connected")
            << QVector<Peripheral>{device(1, false), device(2)} << 4096 << 4096 << FirstAnswer << 0;
        QTest::newRow("device refuses")
            << one << 4096 << 4096 << QByteArray::fromHex("0002000000000200") << 1;
        QTest::newRow("short first answer") << one << 4096 << 4096 << QByteArray::fromHex("000100") << 1;
        QTest::newRow("no first answer") << one << 4096 << 4096 << QByteArray() << 1;
        QTest::newRow("failed write")
            << QVector<Peripheral>{device(1, true, true)} << 4096 << 4096 << FirstAnswer << 1;
    }
    void failures()
    {
        QFETCH(QVector<Peripheral>, peripherals);
        QFETCH(int, fileSize);
        QFETCH(int, givenSize);
        QFETCH(QByteArray, firstAnswer);
        QFETCH(int, framesWritten);

        Rig rig;
        rig.firstAnswer = firstAnswer;
        rig.answerStart = !firstAnswer.isEmpty();
        for (const Peripheral &p : peripherals)
            rig.fake.addPeripheral(p);
        QVERIFY(rig.scan());
        const QString path =
            fileSize >= 0 ? rig.file(image(fileSize)) : rig.dir.filePath(QStringLiteral("none.bin"));
        rig.helper->upgradeFirmware(idOf(1), path, givenSize);

        QTRY_COMPARE_WITH_TIMEOUT(rig.progressSeen(), QList<int>{-1}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.helper->isUpgrading(), 20000);
        QCOMPARE(rig.frames().size(), framesWritten);
        QCOMPARE(rig.errorLines().size(), 1);
    }

    // The named device takes the update, whatever other devices offer the service.
    void updateGoesToTheNamedDevice_data()
    {
        QTest::addColumn<bool>("otherConnected");
        QTest::newRow("another device offering it, not connected") << false;
        QTest::newRow("two connected devices") << true;
    }
    void updateGoesToTheNamedDevice()
    {
        QFETCH(bool, otherConnected);
        Rig rig;
        rig.fake.addPeripheral(device(1));
        rig.fake.addPeripheral(device(2, otherConnected));
        QVERIFY(rig.scan());
        const QByteArray content = image(1000);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());
        QTRY_VERIFY_WITH_TIMEOUT(rig.progressSeen().contains(100), 20000);
        for (const FakeBleTransport::Write &w : rig.fake.writes())
            QCOMPARE(w.deviceId, idOf(1));
    }

    void secondUpdateWhileOneRunsIsRefused()
    {
        Rig rig;
        rig.answerStart = false; // the first update waits for its answer
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        const QByteArray content = image(1000);
        const QString path = rig.file(content);
        rig.helper->upgradeFirmware(idOf(1), path, content.size());
        QVERIFY(rig.helper->isUpgrading());
        rig.helper->upgradeFirmware(idOf(1), path, content.size());
        QCOMPARE(rig.errorLines().size(), 1);
        QVERIFY(rig.errorLines().first().contains(QLatin1String("already running")));
        // The first one still ends on its own time-out, once.
        QTRY_COMPARE_WITH_TIMEOUT(rig.progressSeen(), QList<int>{-1}, 20000);
        QCOMPARE(rig.frames().size(), 1);
    }

    // The helper goes while its update waits: the update thread ends first.
    void destructionEndsTheUpdate()
    {
        Rig rig;
        rig.helper->setOtaAnswerTimeout(60000);
        rig.answerStart = false;
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        const QByteArray content = image(1000);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());
        QVERIFY(rig.helper->isUpgrading());
        QTRY_COMPARE_WITH_TIMEOUT(rig.frames().size(), 1, 20000);
        rig.helper.reset();
        QCOMPARE(rig.frames().size(), 1);
        QCOMPARE(rig.progressSeen(), QList<int>());
    }

    void clearCharacteristicsEmptiesTheMap()
    {
        Rig rig;
        rig.fake.addPeripheral(device(1));
        QVERIFY(rig.scan());
        rig.helper->clearCharacteristics();
        QCOMPARE(rig.fake.dataSubscriptions(), 0);
        const QByteArray content = image(1000);
        rig.helper->upgradeFirmware(idOf(1), rig.file(content), content.size());
        QTRY_COMPARE_WITH_TIMEOUT(rig.progressSeen(), QList<int>{-1}, 20000);
        QCOMPARE(rig.frames().size(), 0);
    }
};

KELVARIN_TEST_MAIN(TestBlufinOta)
#include "tst_blufin_ota.moc"
