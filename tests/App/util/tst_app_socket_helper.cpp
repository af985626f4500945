#include "LogCapture.h"
#include "OtherUserListener.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/LocalAccessToken.h"
#include "util/SocketHelper.h"
#include "util/server/LoopbackAddresses.h"
#include "util/server/SocketServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace KelvarinTest;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A client connected to the server that presents the given first line (none when empty).
QTcpSocket *connectClient(quint16 port, const QByteArray &firstLine, QObject *parent,
                          const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
{
    auto *socket = new QTcpSocket(parent);
    socket->connectToHost(address, port);
    if (!socket->waitForConnected(5000))
        return socket;
    if (!firstLine.isEmpty()) {
        socket->write(firstLine);
        socket->flush();
    }
    return socket;
}

} // namespace

class TestSocketHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultPortsOnlyEmit();
    void eventTextIsCompactJsonInKeyOrder();
    void authLineParsing_data();
    void authLineParsing();
    void tokenFileIsPrivate();
    void voiceFromAudioThreadReachesAuthenticatedClientInOrder();
    void clientWithoutTokenIsDroppedAfterTimeout();
    void slowClientLosesBlocksWithOneWarning();
    void whatALetInClientSendsIsNotKept();
    void holdsThePortOnBothLoopbackAddresses_data();
    void holdsThePortOnBothLoopbackAddresses();

private:
    quint16 m_dataPort = 0;
    quint16 m_messagePort = 0;
};

void TestSocketHelper::initTestCase()
{
    Configurations::get()->load();
    QCOMPARE(Configurations::get()->appConfig.socketDataPort, -1);
    QCOMPARE(Configurations::get()->appConfig.socketMessagePort, -1);
}

void TestSocketHelper::defaultPortsOnlyEmit()
{
    SocketHelper *helper = SocketHelper::instance();
    helper->startServers();
    QVERIFY(!helper->dataServer());
    QVERIFY(!helper->messageServer());

    QSignalSpy voice(helper, &SocketHelper::dataVoice);
    QSignalSpy message(helper, &SocketHelper::dataMessage);
    helper->sendVoiceData("pcm");
    helper->sendMessageData("key");
    helper->sendJsonMessage(QStringLiteral("device"), QStringLiteral("deviceDisconnected"),
                            QStringLiteral("K1 失去连接"));
    QCOMPARE(voice.count(), 1);
    QCOMPARE(voice.at(0).at(0).toByteArray(), QByteArray("pcm"));
    QCOMPARE(message.count(), 2);
    QCOMPARE(message.at(0).at(0).toByteArray(), QByteArray("key"));
}

void TestSocketHelper::eventTextIsCompactJsonInKeyOrder()
{
    // The local 8-bit encoding is UTF-8 on this platform.
    const QByteArray bytes = SocketHelper::jsonMessage(
        QStringLiteral("device"), QStringLiteral("deviceConnected"), QStringLiteral("笔 连接成功"));
    QCOMPARE(bytes,
             QStringLiteral("{\"code\":\"device\",\"message\":\"笔 连接成功\",\"type\":\"deviceConnected\"}")
                 .toLocal8Bit());
}

void TestSocketHelper::authLineParsing_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("partial") << QByteArray("abc") << int(Server::AuthLine::Incomplete) << QByteArray();
    QTest::newRow("lf") << QByteArray("abc\nrest") << int(Server::AuthLine::Complete) << QByteArray("abc");
    QTest::newRow("crlf") << QByteArray("abc\r\n") << int(Server::AuthLine::Complete) << QByteArray("abc");
    QTest::newRow("empty line") << QByteArray("\n") << int(Server::AuthLine::Complete) << QByteArray();
    QTest::newRow("too long, no end") << QByteArray(9, 'x') << int(Server::AuthLine::TooLong) << QByteArray();
    QTest::newRow("too long, late end") << QByteArray(9, 'x') + '\n'
                                        << int(Server::AuthLine::TooLong) << QByteArray();
    QTest::newRow("at the limit") << QByteArray(8, 'x') + '\n'
                                  << int(Server::AuthLine::Complete) << QByteArray(8, 'x');
}

void TestSocketHelper::authLineParsing()
{
    QFETCH(QByteArray, received);
    QFETCH(int, state);
    QFETCH(QByteArray, line);
    QByteArray got;
    QCOMPARE(int(Server::readAuthLine(received, 8, &got)), state);
    QCOMPARE(got, line);
}

void TestSocketHelper::tokenFileIsPrivate()
{
    QVERIFY(LocalAccessToken::publish());
    QFile file(LocalAccessToken::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), LocalAccessToken::token());
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                   QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(LocalAccessToken::token().size(), 64);
    QVERIFY(LocalAccessToken::matches(LocalAccessToken::token()));
    QVERIFY(!LocalAccessToken::matches(QByteArray(64, '0')));
    QVERIFY(!LocalAccessToken::matches(QByteArray()));
}

void TestSocketHelper::voiceFromAudioThreadReachesAuthenticatedClientInOrder()
{
    m_dataPort = freePort();
    m_messagePort = freePort();
    Configurations::get()->appConfig.socketDataPort = m_dataPort;
    Configurations::get()->appConfig.socketMessagePort = m_messagePort;
    SocketHelper *helper = SocketHelper::instance();
    helper->startServers();
    QVERIFY(helper->dataServer());
    QVERIFY(helper->messageServer());
    QCOMPARE(helper->dataServer()->serverAddress(), QHostAddress(QHostAddress::LocalHost));

    QSignalSpy changes(helper, &SocketHelper::clientChange);
    QObject owner;
    QTcpSocket *good = connectClient(m_dataPort, LocalAccessToken::token() + "\n", &owner);
    QTcpSocket *wrong = connectClient(m_dataPort, QByteArray(64, 'a') + "\n", &owner);
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 10000);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(wrong->state(), QAbstractSocket::UnconnectedState, 10000);

    QByteArray expected;
    for (int i = 0; i < 200; ++i)
        expected += QByteArray::number(i) + ';';
    QThread *audio = QThread::create([helper] {
        for (int i = 0; i < 200; ++i)
            helper->sendVoiceData(QByteArray::number(i) + ';');
    });
    audio->start();
    QVERIFY(audio->wait(10000));
    delete audio;

    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += good->readAll(), received.size() >= expected.size()), 10000);
    QCOMPARE(received, expected);
    QCOMPARE(wrong->readAll(), QByteArray());

    // The connect event reaches a client of the message server.
    QTcpSocket *messages = connectClient(m_messagePort, LocalAccessToken::token() + "\r\n", &owner);
    QTRY_COMPARE_WITH_TIMEOUT(helper->messageServer()->authenticatedCount(), 1, 10000);
    helper->sendJsonMessage(QStringLiteral("device"), QStringLiteral("deviceConnected"),
                            QStringLiteral("笔 连接成功"));
    const QByteArray event = SocketHelper::jsonMessage(
        QStringLiteral("device"), QStringLiteral("deviceConnected"), QStringLiteral("笔 连接成功"));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += messages->readAll(), got.size() >= event.size()), 10000);
    QCOMPARE(got, event);

    good->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(changes.count() >= 3 && !changes.last().at(0).toBool(), 10000);
}

void TestSocketHelper::clientWithoutTokenIsDroppedAfterTimeout()
{
    Server::SocketServer server;
    QCOMPARE(server.authTimeout(), 5000);
    server.setAuthTimeout(100);
    QVERIFY(server.startServer(0));
    QSignalSpy changes(&server, &Server::SocketServer::clientChange);
    QObject owner;
    QTcpSocket *silent = connectClient(server.serverPort(), QByteArray(), &owner);
    QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(silent->readAll(), QByteArray());
}

void TestSocketHelper::slowClientLosesBlocksWithOneWarning()
{
    Server::SocketServer server;
    server.setClientBufferLimit(10);
    QVERIFY(server.startServer(0));
    QObject owner;
    QTcpSocket *client = connectClient(server.serverPort(), LocalAccessToken::token() + "\n", &owner);
    QTRY_COMPARE_WITH_TIMEOUT(server.authenticatedCount(), 1, 10000);

    LogCapture log(QsLogging::WarnLevel);
    // No event loop runs between the writes, so the first block is still waiting.
    server.write("12345678");
    server.write("abcdefgh");
    server.write("ABCDEFGH");
    QCOMPARE(log.linesWith(QStringLiteral("too slow")).size(), 1);
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += client->readAll(), got.size() >= 8), 10000);
    QCOMPARE(got, QByteArray("12345678"));
}

// 64 MiB sent after the token leave less than 1 MiB held by the server, and the client is
// still served.
void TestSocketHelper::whatALetInClientSendsIsNotKept()
{
    Server::SocketServer server;
    QVERIFY(server.startServer(0));
    QObject owner;
    QTcpSocket *client = connectClient(server.serverPort(), LocalAccessToken::token() + "\n", &owner);
    QTRY_COMPARE_WITH_TIMEOUT(server.authenticatedCount(), 1, 10000);
    const QByteArray block(1024 * 1024, 'x');
    for (int i = 0; i < 64; ++i)
        client->write(block);
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesToWrite(), qint64(0), 60000);
    qint64 held = 0;
    for (const QTcpSocket *socket : server.findChildren<QTcpSocket *>())
        held += socket->bytesAvailable();
    QVERIFY2(held < 1024 * 1024, qPrintable(QString::number(held)));

    server.write("after");
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += client->readAll(), got.size() >= 5), 10000);
    QCOMPARE(got, QByteArray("after"));
}

// Clients that resolve "localhost" may try [::1] first: each socket server holds its port there
// as well, or does not start, so that another user listening there first never gets the token.
void TestSocketHelper::holdsThePortOnBothLoopbackAddresses_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("[::1] taken by another user") << true;
    QTest::newRow("[::1] free") << false;
}

void TestSocketHelper::holdsThePortOnBothLoopbackAddresses()
{
    QFETCH(bool, taken);
    if (!OtherUserListener::possible())
        QSKIP("Listening as another user needs root");
    if (!Server::ipv6LoopbackAvailable())
        QSKIP("No IPv6 loopback");
    const quint16 port = freePort();
    OtherUserListener other;
    if (taken)
        QVERIFY2(other.start(port), qPrintable(other.errorText()));
    Server::SocketServer server;
    LogCapture log;
    QCOMPARE(server.startServer(port), !taken);
    QObject owner;
    if (taken) {
        QCOMPARE(log.linesWith(QStringLiteral("cannot listen on [::1] port")).size(), 1);
        QVERIFY(!server.isListening());
        QTcpSocket *client = connectClient(port, LocalAccessToken::token() + "\n", &owner);
        QCOMPARE(client->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(other.accepted(), 0);
        return;
    }
    QTcpSocket *client = connectClient(port, LocalAccessToken::token() + "\n", &owner,
                                       QHostAddress(QHostAddress::LocalHostIPv6));
    QTRY_COMPARE_WITH_TIMEOUT(server.authenticatedCount(), 1, 10000);
    server.write("voice");
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += client->readAll(), got.size() >= 5), 10000);
    QCOMPARE(got, QByteArray("voice"));
}

KELVARIN_TEST_MAIN(TestSocketHelper)
#include "tst_app_socket_helper.moc"
