// Partner page addresses with the device identity: the installation's partner rows and model
// keys from its own file, each scheme's form, and the signed data checked with openssl.
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/PartnerLinks.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {

const QString kXorKey = QStringLiteral("Xk7pQ2vLm9Rt4WzA");
const QString kXorToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwYXJ0bmVyLWEifQ.c2lnbmF0dXJlLWE");
const QString kAesKey = QStringLiteral("AesKeyOfTwentyFourChars1");
const QString kAesToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwYXJ0bmVyLWQifQ.c2lnbmF0dXJlLWQ");
const QString kRow8Key = QStringLiteral("QWERTYUIOPASDFGH");
const QString kRow9Key = QStringLiteral("NINEKEYNINEKEYNINEKEYS");
const QString kModel18Key = QStringLiteral("EIGHTEEN18KEY18KEY1");

const QByteArray kPartnerFile = "[Partner1]\nCode=xorpartner\nKey=Xk7pQ2vLm9Rt4WzA\n"
                                "Token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwYXJ0bmVyLWEifQ.c2lnbmF0dXJlLWE\n"
                                "[Partner2]\nCode=plainpartner\n"
                                "[Partner3]\nCode=DeviceModel\n"
                                "[Partner4]\nCode=aespartner\nKey=AesKeyOfTwentyFourChars1\n"
                                "Token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwYXJ0bmVyLWQifQ.c2lnbmF0dXJlLWQ\n"
                                "[Partner5]\nCode=userpartner\nSource=Sourcex\n"
                                "[Partner6]\nCode=sumpartner\nSource=SRC0123456\n"
                                "[Partner7]\nCode=snpartner\n"
                                "[Partner8]\nCode=versionpartner\nKey=QWERTYUIOPASDFGH\n"
                                "[Partner9]\nCode=ninth\nKey=NINEKEYNINEKEYNINEKEYS\n"
                                "[ModelKeys]\nModel18=EIGHTEEN18KEY18KEY1\n";

// Runs openssl with the arguments on the input; its standard output.
QByteArray openssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(15000))
        return QByteArray();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(15000);
    return process.readAllStandardOutput();
}

QString md5ByOpenssl(const QString &data, const QString &key)
{
    const QByteArray line =
        openssl({QStringLiteral("dgst"), QStringLiteral("-md5")}, (data + key).toLatin1()).trimmed();
    return QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1));
}

QByteArray base64ByOpenssl(const QString &data)
{
    return openssl({QStringLiteral("base64"), QStringLiteral("-d"), QStringLiteral("-A")}, data.toLatin1());
}

QByteArray aesDecryptByOpenssl(const QString &data, const QString &key)
{
    return openssl({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-192-ecb"),
                    QStringLiteral("-K"), QString::fromLatin1(key.toLatin1().toHex()), QStringLiteral("-a"),
                    QStringLiteral("-A")},
                   data.toLatin1());
}

struct Mouse
{
    Mouse(int model, const QString &serial)
    {
        context.device = new DeviceHardwareInfo();
        context.device->model = model;
        context.device->serialNumber = serial;
        logic = new MouseDevice(&context);
        context.logic = logic;
    }
    DeviceContext context;
    MouseDevice *logic = nullptr;
};

} // namespace

class TestPartnerLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void links_data();
    void links();
    void checksum_data();
    void checksum();
    void missingFileChangesNothing();
};

void TestPartnerLinks::initTestCase()
{
    const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/partner_pages.ini"));
    QVERIFY(file.open(QFile::WriteOnly));
    QCOMPARE(file.write(kPartnerFile), qint64(kPartnerFile.size()));
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("needs openssl");
}

void TestPartnerLinks::links_data()
{
    QTest::addColumn<QString>("call"); // a partner code, or "key" / "longPress" for a key action
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("address");
    // For the plain forms: the whole result. For the signed ones: the text before "data=".
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("data"); // "", "xor", "aes" or "base64"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("token");  // the query's token ("" none)
    QTest::addColumn<QString>("action"); // the query's action ("" none)

    const QString page = QStringLiteral("https://ai.partner.example/chat");
    const QString version = UpgradeHelper::getCurrentVersion();
    QTest::newRow("row 3 in another case")
        << "DEVICEMODEL" << 43 << "Vexo12AB" << page << page + "?deviceId=Vexo12AB&modelId=43"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 3 after a query")
        << "devicemodel" << 7 << "Vexo12AB" << page + "?a=1" << page + "?a=1&deviceId=Vexo12AB&modelId=7"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 7: {sn} twice")
        << "snpartner" << 7 << "Vexo77" << page + "?sn={sn}&again={sn}" << page + "?sn=Vexo77&again=Vexo77"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 7: {SN} unchanged")
        << "snpartner" << 7 << "Vexo77" << page + "?sn={SN}" << page + "?sn={SN}"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 6: checksum 4b")
        << "sumpartner" << 7 << "Vexo0A0B0C0D0E0F" << page << page + "?source=SRC01234560A0B0C0D0E0F4b"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 6: empty serial") << "sumpartner" << 7 << "" << page << page + "?source=SRC01234560"
                                         << ""
                                         << ""
                                         << ""
                                         << "";
    QTest::newRow("row 5")
        << "userpartner" << 7 << "Vexo5" << page + "?x=1"
        << page + "?x=1?thirdSource=Sourcex&thirdUserId=Vexo5&thirdUserName=&thirdPhone=&isRequest=F"
        << ""
        << ""
        << ""
        << "";
    QTest::newRow("row 2: unchanged") << "PlainPartner" << 7 << "Vexo5" << page << page << ""
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("unknown code: unchanged") << "nobody" << 7 << "Vexo5" << page << page << ""
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("empty code: unchanged") << "" << 7 << "Vexo5" << page << page << ""
                                           << ""
                                           << ""
                                           << "";
    QTest::newRow("row 1: XOR token query") << "XorPartner" << 7 << "Vexo0A0B" << page << page + "?"
                                            << "xor" << kXorKey << kXorToken << "click";
    // The serial's first characters equal the key's at their places: their XOR bytes are 0.
    QTest::newRow("row 1: zero bytes in the cipher") << "xorpartner" << 7 << "m9Vexo0A" << page << page + "?"
                                                     << "xor" << kXorKey << kXorToken << "click";
    QTest::newRow("row 4: AES token query, always &") << "aespartner" << 7 << "Vexo0A0B" << page << page + "&"
                                                      << "aes" << kAesKey << kAesToken << "";
    QTest::newRow("row 8: version and &data=")
        << "versionpartner" << 43 << "Vexo0A0B" << page << page + "?type=mouse&v=" + version + "&"
        << "base64" << kRow8Key << ""
        << "click";
    QTest::newRow("row 9: signed") << "NINTH" << 7 << "Vexo0A0B" << page + "?q=1" << page + "?q=1&"
                                   << "base64" << kRow9Key << ""
                                   << "click";
    QTest::newRow("model 20: empty key") << "key" << 20 << "Vexo20" << page << page + "?"
                                         << "base64"
                                         << ""
                                         << ""
                                         << "click";
    QTest::newRow("model 43: row 8's key, long press") << "longPress" << 43 << "Vexo43" << page << page + "?"
                                                       << "base64" << kRow8Key << ""
                                                       << "longPress";
    QTest::newRow("model 285: row 9's key") << "key" << 285 << "Vexo285" << page + "?a=b" << page + "?a=b&"
                                            << "base64" << kRow9Key << ""
                                            << "click";
    QTest::newRow("model 18: its own key") << "key" << 18 << "Vexo18" << page << page + "?"
                                           << "base64" << kModel18Key << ""
                                           << "click";
}

void TestPartnerLinks::links()
{
    QFETCH(QString, call);
    QFETCH(int, model);
    QFETCH(QString, serial);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QFETCH(QString, data);
    QFETCH(QString, key);
    QFETCH(QString, token);
    QFETCH(QString, action);

    Mouse mouse(model, serial);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString result = call == QLatin1String("key") || call == QLatin1String("longPress")
                               ? mouse.logic->partnerKeyUrl(address, call == QLatin1String("longPress"))
                               : mouse.logic->partnerPageUrl(address, call);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    if (data.isEmpty()) {
        QCOMPARE(result, expected);
        return;
    }

    // The signed appendix, byte for byte: "data=" <data> "&cc=" <md5 of data and key>.
    QVERIFY2(result.startsWith(expected + QStringLiteral("data=")), qPrintable(result));
    const QString tail = result.mid(expected.size() + 5);
    const int cut = tail.indexOf(QStringLiteral("&cc="));
    QVERIFY(cut > 0);
    const QString signedData = tail.left(cut);
    QCOMPARE(tail.mid(cut + 4), md5ByOpenssl(signedData, key));

    QByteArray query;
    if (data == QLatin1String("aes"))
        query = aesDecryptByOpenssl(signedData, key);
    else if (data == QLatin1String("xor"))
        query = PartnerLinks::xorBytes(base64ByOpenssl(signedData), key.toUtf8());
    else
        query = base64ByOpenssl(signedData);

    QStringList names;
    const QUrlQuery items(QString::fromUtf8(query));
    for (const auto &item : items.queryItems())
        names << item.first;
    QStringList expectedNames = {"channel_id", "device_id", "model", "pcid", "timestamp"};
    if (!token.isEmpty())
        expectedNames << "token";
    if (!action.isEmpty())
        expectedNames << "action";
    QCOMPARE(names, expectedNames);
    QCOMPARE(items.queryItemValue(QStringLiteral("channel_id")), QStringLiteral("01"));
    QCOMPARE(items.queryItemValue(QStringLiteral("device_id")), serial);
    QCOMPARE(items.queryItemValue(QStringLiteral("model")), QString::number(model));
    QCOMPARE(items.queryItemValue(QStringLiteral("pcid")), AppHelper::getMacAddress());
    const qint64 timestamp = items.queryItemValue(QStringLiteral("timestamp")).toLongLong();
    QVERIFY(timestamp >= before && timestamp <= after);
    QCOMPARE(items.queryItemValue(QStringLiteral("token")), token);
    QCOMPARE(items.queryItemValue(QStringLiteral("action")), action);
}

void TestPartnerLinks::checksum_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QString>("checksum");
    QTest::newRow("prefix and 0A0B0C0D0E0F") << "Vexo0A0B0C0D0E0F"
                                             << "0A0B0C0D0E0F"
                                             << "4b";
    QTest::newRow("prefix in any case, anywhere") << "vEXO01VEXO02"
                                                  << "0102"
                                                  << "3";
    QTest::newRow("odd length: last digit alone") << "FFF"
                                                  << "FFF"
                                                  << "10e";
    QTest::newRow("not hex counts 0") << "zz+1 1FF"
                                      << "zz+1 1FF"
                                      << "ff";
    QTest::newRow("masked to 12 bits")
        << QString(40, QLatin1Char('F')) << QString(40, QLatin1Char('F')) << "3ec";
    QTest::newRow("empty") << ""
                           << ""
                           << "0";
}

void TestPartnerLinks::checksum()
{
    QFETCH(QString, serial);
    QFETCH(QString, stripped);
    QFETCH(QString, checksum);
    QString s;
    QCOMPARE(PartnerLinks::serialChecksum(serial, &s), checksum);
    QCOMPARE(s, stripped);
}

void TestPartnerLinks::missingFileChangesNothing()
{
    const PartnerPages none(AppHelper::GetAppDataPath() + QStringLiteral("/config/absent.ini"));
    QCOMPARE(none.findPartner(QString()), 0);
    QCOMPARE(none.findPartner(QStringLiteral("devicemodel")), 0);
    QVERIFY(none.modelKey(43).isEmpty());
    const PartnerPages installed;
    QCOMPARE(installed.findPartner(QStringLiteral("DeviceModel")), 3);
    QCOMPARE(installed.modelKey(21), kRow9Key);
    QVERIFY(installed.modelKey(32).isEmpty()); // row 10 not set
}

KELVARIN_TEST_MAIN(TestPartnerLinks)

#include "tst_app_partner_links.moc"
