#include "FakeWsServer.h"
#include "TestMain.h"

#include <QWebSocket>

using KelvarinTest::FakeWsReply;
using KelvarinTest::FakeWsServer;

class TestFakeWsServer : public QObject
{
    Q_OBJECT
private slots:
    void scriptedRepliesAndLog();
    void heldAndDelayedReplies();
    void closeAndDrop();
};

namespace {

// A client that records what it received.
struct Client
{
    QWebSocket socket;
    QStringList received;
    Client()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &t) { received << t; });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &b) {
            received << QStringLiteral("bin:") + QString::fromLatin1(b);
        });
    }
    bool open(const QString &url, const QByteArray &header = QByteArray())
    {
        QNetworkRequest request{QUrl(url)};
        if (!header.isEmpty())
            request.setRawHeader("X-Test", header);
        socket.open(request);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }
};

} // namespace

void TestFakeWsServer::scriptedRepliesAndLog()
{
    FakeWsServer server;
    QVERIFY(server.isListening());
    server.setGreeting({FakeWsReply::text("hello")});
    server.enqueue(FakeWsReply::text("for the end"), FakeWsServer::textEquals("end"));
    server.enqueue({FakeWsReply::binary("b1"), FakeWsReply::text("t2")});

    Client client;
    QVERIFY(client.open(server.url(QStringLiteral("/path/x?a=1&b=%C3%A4")), "yes"));
    client.socket.sendBinaryMessage("audio");
    client.socket.sendTextMessage(QStringLiteral("end"));
    client.socket.sendTextMessage(QStringLiteral("unmatched"));
    QVERIFY(server.waitForFrames(3));
    QTRY_COMPARE(client.received, QStringList({"hello", "bin:b1", "t2", "for the end"}));

    QCOMPARE(server.connectionCount(), 1);
    const auto &handshake = server.handshakes().at(0);
    QCOMPARE(handshake.path, QStringLiteral("/path/x"));
    QCOMPARE(handshake.query.queryItemValue(QStringLiteral("b"), QUrl::FullyDecoded), QStringLiteral("ä"));
    QCOMPARE(handshake.header("x-test"), QByteArray("yes"));
    QCOMPARE(server.frames().at(0).binary, true);
    QCOMPARE(server.frames().at(0).data, QByteArray("audio"));
    QCOMPARE(server.frames().at(1).text(), QStringLiteral("end"));
    QVERIFY(server.frames().at(2).atMs >= server.frames().at(0).atMs);
}

void TestFakeWsServer::heldAndDelayedReplies()
{
    FakeWsServer server;
    server.enqueue({FakeWsReply::text("later").held(), FakeWsReply::text("after")});
    server.enqueue(FakeWsReply::text("delayed").withDelay(50));
    Client client;
    QVERIFY(client.open(server.url(QStringLiteral("/"))));
    client.socket.sendTextMessage(QStringLiteral("one"));
    QVERIFY(server.waitForFrames(1));
    QTRY_COMPARE(server.heldCount(), 1);
    client.socket.sendTextMessage(QStringLiteral("two"));
    QTRY_COMPARE(client.received, QStringList({"delayed"}));
    server.releaseHeld();
    QTRY_COMPARE(client.received, QStringList({"delayed", "later", "after"}));
}

void TestFakeWsServer::closeAndDrop()
{
    FakeWsServer server;
    server.enqueue(FakeWsReply::close(4001, QStringLiteral("bye")));
    Client first;
    QVERIFY(first.open(server.url(QStringLiteral("/"))));
    first.socket.sendTextMessage(QStringLiteral("x"));
    QTRY_COMPARE(first.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(int(first.socket.closeCode()), 4001);
    QVERIFY(server.waitForClosed(1));

    Client second;
    QVERIFY(second.open(server.url(QStringLiteral("/"))));
    QVERIFY(server.waitForConnections(2));
    QVERIFY(server.dropConnection(2));
    QTRY_COMPARE(second.socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!server.sendText(2, "gone"));
}

KELVARIN_TEST_MAIN(TestFakeWsServer)
#include "tst_support_fake_ws_server.moc"
