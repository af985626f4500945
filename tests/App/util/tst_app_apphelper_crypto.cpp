#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "util/AppHelper.h"

#include <QProcess>

namespace {

QStringList s_logLines;
void captureLog(const QString &message, QsLogging::Level)
{
    s_logLines << message;
}

const char *const textKeySetting = "/Setting/TextKey";

// The openssl command line's AES-192-ECB with PKCS#7 padding, as Base64.
QString opensslBase64(const QByteArray &plain, const QByteArray &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-192-ecb"), QStringLiteral("-nosalt"),
                   QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-base64"),
                   QStringLiteral("-A")});
    if (!openssl.waitForStarted(10000))
        return QStringLiteral("openssl did not start");
    openssl.write(plain);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
}

} // namespace

class TestAppHelperCrypto : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&captureLog));
    }

    void init() { s_logLines.clear(); }

    // Data functions run before init: every test leaves the installation's key in place.
    void cleanup() { Configurations::get()->setValue(QLatin1String(textKeySetting), QVariant()); }

    void keyIsAnInstallationSetting()
    {
        QCOMPARE(AppHelper::textKey(), InstallationDefaults::textKey());
        QCOMPARE(AppHelper::textKey().toUtf8().size(), 24);
        const QString other = QStringLiteral("b3RoZXJpbnN0YWxsYXRpb24=");
        Configurations::get()->setValue(QLatin1String(textKeySetting), other);
        QCOMPARE(AppHelper::textKey(), other);
        QCOMPARE(AppHelper::encryptText(QStringLiteral("x")), AppHelper::encryptTextWithKey("x", other));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base64Length");
        QTest::newRow("empty") << QString() << 24;
        QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef") << 44;
        QTest::newRow("15 bytes") << QStringLiteral("0123456789abcde") << 24;
        QTest::newRow("chinese") << QStringLiteral("语音输入与翻译") << 44; // 21 UTF-8 bytes
        QTest::newRow("json") << QStringLiteral("[{\"desc\":\"讯飞\",\"type\":3,\"appKey\":\"k+/=\"}]") << 64;
    }
    // Both directions, and the same cipher text as the openssl command line under the same key.
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(int, base64Length);
        const QString encrypted = AppHelper::encryptText(text);
        QCOMPARE(encrypted.size(), base64Length);
        QCOMPARE(encrypted, opensslBase64(text.toUtf8(), AppHelper::textKey().toUtf8()));
        QCOMPARE(AppHelper::decryptText(encrypted), text);
        QVERIFY(s_logLines.isEmpty());
    }

    void lineBreaksInBase64AreSkipped()
    {
        const QString text =
            QStringLiteral("{\"engines\":[1,2,3],\"name\":\"long enough for three blocks\"}");
        QString encrypted = AppHelper::encryptText(text);
        encrypted.insert(20, QLatin1Char('\n'));
        encrypted.insert(41, QStringLiteral("\r\n"));
        encrypted.append(QLatin1Char('\n'));
        QCOMPARE(AppHelper::decryptText(encrypted), text);
    }

    void encryptWithKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("works");
        QTest::newRow("24 characters") << QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZmdo") << true;
        QTest::newRow("16 characters") << QStringLiteral("MDEyMzQ1Njc4OWFi") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("24 characters, 25 bytes") << QStringLiteral("é12345678901234567890123") << false;
    }
    void encryptWithKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, works);
        const QString text = QStringLiteral("serialstring=SN123&customer=c&product=p");
        const QString encrypted = AppHelper::encryptTextWithKey(text, key);
        if (works) {
            QCOMPARE(encrypted, opensslBase64(text.toUtf8(), key.toUtf8()));
            QVERIFY(s_logLines.isEmpty());
        } else {
            QCOMPARE(encrypted, QString());
            QCOMPARE(s_logLines.size(), 1);
            QVERIFY2(s_logLines.first().contains(QLatin1String("24 bytes")), qPrintable(s_logLines.first()));
        }
    }

    // A text key of the wrong length encrypts and decrypts nothing and says so; it never crashes.
    void wrongTextKeyLength()
    {
        const QString good = AppHelper::encryptText(QStringLiteral("cached engines"));
        Configurations::get()->setValue(QLatin1String(textKeySetting), QStringLiteral("tooShort"));
        QCOMPARE(AppHelper::encryptText(QStringLiteral("cached engines")), QString());
        QCOMPARE(AppHelper::decryptText(good), QString());
        QCOMPARE(s_logLines.size(), 2);
        QVERIFY(!s_logLines.join(QLatin1Char('\n'))
                     .contains(QLatin1String("tooShort"))); // the key is never logged
    }

    // Input that encryptText did not make under the current key gives the empty text, never garbage.
    void corruptInputGivesEmpty_data()
    {
        const QString text = QStringLiteral("{\"engines\":[{\"type\":3,\"lang\":\"zh_cn\"}],\"v\":12}");
        const QString encrypted = AppHelper::encryptText(text);
        QTest::addColumn<QString>("input");
        QTest::newRow("truncated by 4") << encrypted.left(encrypted.size() - 4);
        QTest::newRow("truncated to a block") << encrypted.left(24);
        QTest::newRow("one character off") << QString(encrypted).replace(
            encrypted.size() - 6, 1,
            QLatin1Char(encrypted.at(encrypted.size() - 6) == QLatin1Char('A') ? 'B' : 'A'));
        QTest::newRow("not base64") << QStringLiteral("this is plain text, not cipher text!");
        QTest::newRow("plain json") << text;
        QTest::newRow("other key") << AppHelper::encryptTextWithKey(
            text, QStringLiteral("b3RoZXJpbnN0YWxsYXRpb24="));
        QTest::newRow("empty") << QString();
    }
    void corruptInputGivesEmpty()
    {
        QFETCH(QString, input);
        QCOMPARE(AppHelper::decryptText(input), QString());
    }

    void xorWithKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << QStringLiteral("serialstring=SN-0001&product=X") << QStringLiteral("k3y");
        QTest::newRow("key longer than text") << QStringLiteral("ab") << QStringLiteral("0123456789");
        QTest::newRow("empty text") << QString() << QStringLiteral("k");
    }
    void xorWithKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        AppHelper *helper = AppHelper::getInstance();
        const QString once = helper->xorWithKey(text, key);
        QCOMPARE(once.size(), text.size());
        for (int i = 0; i < text.size(); ++i)
            QCOMPARE(once.at(i).unicode(), ushort(text.at(i).unicode() ^ key.at(i % key.size()).unicode()));
        QCOMPARE(helper->xorWithKey(once, key), text);
    }

    void xorWithEmptyKey()
    {
        QCOMPARE(AppHelper::getInstance()->xorWithKey(QStringLiteral("secret"), QString()), QString());
        QCOMPARE(s_logLines.size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestAppHelperCrypto)
#include "tst_app_apphelper_crypto.moc"
