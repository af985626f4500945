// The speech service's message format as the Orvane plug-in writes and reads it.

#include "SpeechProtocol.h"
#include "TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

class TestOrvaneProtocol : public QObject
{
    Q_OBJECT
private slots:
    void serviceUrl_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("url"); // empty: refused
        const QString path = QStringLiteral("/speech/recognition/conversation/cognitiveservices/v1");
        QTest::newRow("region") << "westus"
                                << "en-US"
                                << "wss://westus.stt.speech.microsoft.com" + path + "?language=en-US";
        QTest::newRow("region upper case")
            << "ChinaEast2"
            << "zh-CN"
            << "wss://chinaeast2.stt.speech.microsoft.com" + path + "?language=zh-CN";
        QTest::newRow("own endpoint") << "wss://speech.example.test/stt"
                                      << "de-DE"
                                      << "wss://speech.example.test/stt?language=de-DE";
        QTest::newRow("endpoint with query") << "wss://speech.example.test/stt?format=simple&language=x"
                                             << "de-DE"
                                             << "wss://speech.example.test/stt?format=simple&language=de-DE";
        QTest::newRow("loopback ws") << "ws://127.0.0.1:4567/v1"
                                     << "zh-CN"
                                     << "ws://127.0.0.1:4567/v1?language=zh-CN";
        QTest::newRow("language escaped")
            << "westus"
            << "en&x=1"
            << "wss://westus.stt.speech.microsoft.com" + path + "?language=en%26x%3D1";
        QTest::newRow("remote ws") << "ws://speech.example.test/v1"
                                   << "zh-CN"
                                   << "";
        QTest::newRow("host injection") << "evil.example/x#"
                                        << "zh-CN"
                                        << "";
        QTest::newRow("dotted region") << "westus.attacker.example"
                                       << "zh-CN"
                                       << "";
        QTest::newRow("empty region") << ""
                                      << "zh-CN"
                                      << "";
        QTest::newRow("user info") << "wss://user:pw@speech.example.test/"
                                   << "zh-CN"
                                   << "";
        QTest::newRow("https") << "https://speech.example.test/"
                               << "zh-CN"
                               << "";
    }
    void serviceUrl()
    {
        QFETCH(QString, region);
        QFETCH(QString, language);
        QFETCH(QString, url);
        QString error;
        const QUrl made = SpeechProtocol::serviceUrl(region, language, &error);
        if (url.isEmpty()) {
            QVERIFY(!made.isValid());
            QVERIFY(!error.isEmpty());
        } else {
            QCOMPARE(made.toString(QUrl::FullyEncoded), url);
        }
    }

    void audioMessageLayout()
    {
        const QByteArray m = SpeechProtocol::audioMessage(QStringLiteral("ABC"), QStringLiteral("T"), "pcm");
        const QByteArray header =
            "Path: audio\r\nX-RequestId: ABC\r\nX-Timestamp: T\r\nContent-Type: audio/x-wav\r\n";
        QCOMPARE(m, QByteArray(1, '\0') + char(header.size()) + header + "pcm");
        QCOMPARE(SpeechProtocol::wavHeader().size(), 44);
        QCOMPARE(SpeechProtocol::timestamp(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
                 QStringLiteral("2026-01-02T03:04:05.006Z"));
        QVERIFY(SpeechProtocol::configMessage(QStringLiteral("T")).startsWith("Path: speech.config\r\n"));
    }

    void serviceMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result"); // the result text, empty for none
        auto result = [](const char *text, int type) {
            return QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("recognizeText"), QString::fromUtf8(text)},
                                          {QStringLiteral("type"), type}})
                    .toJson(QJsonDocument::Compact));
        };
        QTest::newRow("hypothesis")
            << QByteArray("X-RequestId: A\r\nPath: speech.hypothesis\r\n\r\n{\"Text\":\"ab\"}") << true
            << "speech.hypothesis" << result("ab", 0);
        QTest::newRow("phrase")
            << QByteArray(
                   "Path:speech.phrase\r\n\r\n{\"RecognitionStatus\":\"Success\",\"DisplayText\":\"Ab.\"}")
            << true << "speech.phrase" << result("Ab.", 1);
        QTest::newRow("no match") << QByteArray(
                                         "Path: speech.phrase\r\n\r\n{\"RecognitionStatus\":\"NoMatch\"}")
                                  << true << "speech.phrase" << QString();
        QTest::newRow("bare newlines") << QByteArray("Path: speech.hypothesis\n\n{\"Text\":\"x\"}") << true
                                       << "speech.hypothesis" << result("x", 0);
        QTest::newRow("turn end") << QByteArray("Path: turn.end\r\n\r\n{}") << true << "turn.end"
                                  << QString();
        QTest::newRow("hypothesis without body")
            << QByteArray("Path: speech.hypothesis\r\n\r\n") << true << "speech.hypothesis" << result("", 0);
        QTest::newRow("no blank line")
            << QByteArray("Path: speech.hypothesis\r\n{\"Text\":\"x\"}") << false << "" << QString();
        QTest::newRow("line without colon")
            << QByteArray("Path speech.phrase\r\n\r\n{}") << false << "" << QString();
        QTest::newRow("empty") << QByteArray() << false << "" << QString();
    }
    void serviceMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, valid);
        QFETCH(QString, path);
        QFETCH(QString, result);
        const SpeechProtocol::ServiceMessage parsed = SpeechProtocol::parseServiceMessage(message);
        QCOMPARE(parsed.valid, valid);
        QCOMPARE(parsed.path, path);
        QCOMPARE(SpeechProtocol::resultText(parsed), result);
    }
};

KELVARIN_TEST_MAIN(TestOrvaneProtocol)
#include "tst_orvane_protocol.moc"
