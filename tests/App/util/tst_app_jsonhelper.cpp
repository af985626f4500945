#include "LogCapture.h"
#include "TestMain.h"
#include "util/ImageEncoding.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QUrl>

namespace JsonHelperTest {

struct Event
{
    QString text;
    QsLogging::Level level;
};

QMutex mutex;
QVector<Event> events;

void record(const QString &text, QsLogging::Level level)
{
    QMutexLocker lock(&mutex);
    events.append({text, level});
}

QString qtError(const QByteArray &json)
{
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    return error.errorString();
}

} // namespace JsonHelperTest

class TestJsonHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LogStat::instance()->setSink(&JsonHelperTest::record); }
    void init() { JsonHelperTest::events.clear(); }

    void failuresAreLoggedAndReported_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("reported");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("open brace") << QByteArray("{") << true;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << true;
        QTest::newRow("bare text") << QByteArray("hello") << true;
    }

    void failuresAreLoggedAndReported()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, reported);
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        QVERIFY(JsonHelper::Parse(data).isNull());
        if (!reported) {
            QVERIFY(log.lines().isEmpty());
            QVERIFY(JsonHelperTest::events.isEmpty());
            return;
        }
        const QString text =
            QStringLiteral("JsonHelper::Parse() -  has error:") + JsonHelperTest::qtError(data);
        const QStringList lines = log.linesAt(QsLogging::ErrorLevel, text);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QLatin1String("[ERROR")));
        QVERIFY(lines.first().trimmed().endsWith(text));
        QCOMPARE(JsonHelperTest::events.size(), 1);
        QCOMPARE(JsonHelperTest::events.first().text, text + QLatin1Char(' '));
        QCOMPARE(JsonHelperTest::events.first().level, QsLogging::ErrorLevel);
    }

    void eventIsSentWhateverTheLogLevel()
    {
        KelvarinTest::LogCapture log(QsLogging::OffLevel);
        QVERIFY(JsonHelper::Get().ParseString(QStringLiteral("{")).isNull());
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(JsonHelperTest::events.size(), 1);
        QVERIFY(JsonHelperTest::events.first().text.startsWith(
            QLatin1String("JsonHelper::Parse() -  has error:")));
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("percentEncoded");
        const QByteArray json =
            QStringLiteral("{\"名字\":\"你好 世界\",\"path\":\"C:\\\\a \\\"b\\\"\"}").toUtf8();
        QTest::newRow("plain") << json << false;
        QTest::newRow("percent-encoded") << QUrl::toPercentEncoding(QString::fromUtf8(json)) << true;
        QTest::newRow("byte-order mark") << (QByteArray("\xEF\xBB\xBF") + json) << false;
    }

    void textsRoundTrip()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, percentEncoded);
        const QJsonObject object = JsonHelper::Parse(data, percentEncoded).object();
        QCOMPARE(object.value(QStringLiteral("名字")).toString(), QStringLiteral("你好 世界"));
        QCOMPARE(object.value(QStringLiteral("path")).toString(), QStringLiteral("C:\\a \"b\""));
        QCOMPARE(JsonHelper::ParseString(QString::fromUtf8(data), percentEncoded).object(), object);
        QVERIFY(JsonHelperTest::events.isEmpty());
    }

    void encodedDataNeedsTheFlag()
    {
        // Percent-encoded JSON read as plain text is a parse error.
        QVERIFY(JsonHelper::Parse(QUrl::toPercentEncoding(QStringLiteral("{\"a\":1}"))).isNull());
        QCOMPARE(JsonHelperTest::events.size(), 1);
    }

    void imageAsBase64Jpeg()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 90));
        const QByteArray jpeg = QByteArray::fromBase64(imageToBase64(image));
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        const QImage decoded = QImage::fromData(jpeg, "JPG");
        QCOMPARE(decoded.size(), image.size());
        QVERIFY(imageToBase64(QImage()).isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestJsonHelper)
#include "tst_app_jsonhelper.moc"
