#include "FakeHttpServer.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

using KelvarinTest::FakeHttpReply;
using KelvarinTest::FakeHttpServer;

namespace {

// Reads from the socket until the collected text holds `count` complete replies or the time is up.
QByteArray readReplies(QTcpSocket &socket, int count)
{
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            all += socket.readAll();
            int complete = 0;
            int pos = 0;
            for (;;) {
                const int head = all.indexOf("\r\n\r\n", pos);
                if (head < 0)
                    break;
                const int lengthAt = all.indexOf("Content-Length: ", pos);
                const int length =
                    lengthAt >= 0 && lengthAt < head
                        ? all.mid(lengthAt + 16, all.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt()
                        : 0;
                if (all.size() < head + 4 + length)
                    break;
                ++complete;
                pos = head + 4 + length;
            }
            return complete >= count;
        },
        10000);
    return all;
}

} // namespace

class TestFakeHttpServer : public QObject
{
    Q_OBJECT
private slots:
    void chunkedAndPipelinedRequests()
    {
        FakeHttpServer server;
        server.enqueue("/a", FakeHttpReply::text("first").withDelay(50));
        server.enqueue("/a", FakeHttpReply::text("second"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /a?x=%20y HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nX-Pad:  v \r\n\r\n"
                     "5\r\nhello\r\n3;ext=1\r\n!!!\r\n0\r\n\r\n"
                     "GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
        const QByteArray replies = readReplies(socket, 2);
        QVERIFY2(replies.indexOf("first") >= 0 && replies.indexOf("first") < replies.indexOf("second"),
                 replies.constData());
        QCOMPARE(server.requestCount(), 2);
        const auto first = server.requests().at(0);
        QCOMPARE(first.body, QByteArray("hello!!!"));
        QCOMPARE(first.bodySha1, QCryptographicHash::hash("hello!!!", QCryptographicHash::Sha1));
        QCOMPARE(first.path, QByteArray("/a"));
        QCOMPARE(first.queryItems().queryItemValue(QStringLiteral("x"), QUrl::FullyDecoded),
                 QStringLiteral(" y"));
        QCOMPARE(first.header("x-pad"), QByteArray("v "));
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        QCOMPARE(server.connectionCount(), 1);
    }

    void heldRepliesAndBodyLimit()
    {
        FakeHttpServer server;
        server.setBodyLimit(4);
        server.enqueue("/h", FakeHttpReply::held());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("PUT /h HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789");
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.heldCount(), 1);
        QCOMPARE(server.lastRequest().body, QByteArray("0123"));
        QCOMPARE(server.lastRequest().bodySize, qint64(10));
        QVERIFY(!socket.waitForReadyRead(100));
        server.releaseHeld();
        const QByteArray reply = readReplies(socket, 1);
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply.constData());
        // Unknown paths answer 404.
        socket.write("GET /nothing HTTP/1.1\r\n\r\n");
        QVERIFY(readReplies(socket, 1).startsWith("HTTP/1.1 404"));
    }

    void droppedReplyWithMoreBytesBuffered()
    {
        FakeHttpServer server;
        FakeHttpReply drop;
        drop.drop = true;
        server.enqueue("/d", drop);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // The second request is buffered when the first one's reply closes the connection.
        socket.write("POST /d HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /d HTTP/1.1\r\n\r\n");
        QVERIFY(server.waitForRequests(1));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.lastRequest().body, QByteArray("ab"));
    }

    void multipartParsing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("parts");
        QTest::newRow("two parts")
            << QByteArray("--b1\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nx\r\ny\r\n"
                          "--b1\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"/tmp/a b\"\r\nContent-Type: x/y\r\n\r\n\r\n--b1--\r\n")
            << true << 2;
        QTest::newRow("no end") << QByteArray("--b1\r\n\r\nx\r\n--b1\r\n\r\ny") << false << 1;
        QTest::newRow("no boundary") << QByteArray("plain") << false << 0;
    }
    void multipartParsing()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, parts);
        bool complete = !ok;
        const auto list =
            KelvarinTest::parseMultipart("multipart/form-data; boundary=\"b1\"", body, &complete);
        QCOMPARE(complete, ok);
        QCOMPARE(list.size(), parts);
        if (parts == 2) {
            QCOMPARE(list.at(0).name(), QByteArray("t"));
            QCOMPARE(list.at(0).body, QByteArray("x\r\ny"));
            QVERIFY(list.at(0).fileName().isNull());
            QCOMPARE(list.at(1).fileName(), QByteArray("/tmp/a b"));
            QCOMPARE(list.at(1).header("content-type"), QByteArray("x/y"));
            QCOMPARE(list.at(1).body, QByteArray());
        }
    }

    // TLS mode: refused until the certificate is trusted, then verified like any peer.
    void tlsModeIsVerifiedAfterTrust()
    {
        FakeHttpServer server;
        QVERIFY(server.listenTls());
        QVERIFY(server.baseUrl().startsWith(QLatin1String("https://127.0.0.1:")));
        server.setDefaultReply("/a", FakeHttpReply::json("{\"ok\":1}"));
        QNetworkAccessManager nam;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        const auto get = [&] {
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(server.url("/a"))));
            QSignalSpy done(reply, &QNetworkReply::finished);
            const bool finished = done.wait(15000);
            error = finished ? reply->error() : QNetworkReply::TimeoutError;
            body = reply->readAll();
            delete reply;
        };
        get();
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
        server.trustCertificate();
        nam.clearConnectionCache();
        get();
        QCOMPARE(error, QNetworkReply::NoError);
        QCOMPARE(body, QByteArray("{\"ok\":1}"));
        QCOMPARE(server.lastRequest().path, QByteArray("/a"));
    }
};

KELVARIN_TEST_MAIN(TestFakeHttpServer)
#include "tst_support_fake_http_server.moc"
