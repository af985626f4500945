#include "TestMain.h"
#include "util/LocalSocketHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>

namespace {

QMutex g_mutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_mutex);
        g_messages << text;
    }
    g_previous(type, context, text);
}

int messagesWith(const QString &text)
{
    QMutexLocker lock(&g_mutex);
    return int(std::count_if(g_messages.cbegin(), g_messages.cend(),
                             [&](const QString &m) { return m.contains(text); }));
}

} // namespace

class TestLocalSocketHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void greetingHoldsExactlyThreeMembers();
    void greetingBeforePeerListensArrivesWhenItDoes();
    void twoGreetingsArriveSeparately();
    void cleanupTestCase();

private:
    QByteArray readAtLeast(int size);
    QLocalServer m_server;
    QLocalSocket *m_peer = nullptr;
    QByteArray m_received;
};

void TestLocalSocketHelper::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    g_previous = qInstallMessageHandler(capture);
    LocalSocketHelper *helper = LocalSocketHelper::instance();
    QCOMPARE(helper->greetingDelay(), 1000);
    QCOMPARE(helper->reconnectInterval(), 1000);
    helper->setIntervals(20, 50);
    QVERIFY(LocalSocketHelper::serverPath().endsWith(QStringLiteral("/myserver")));
    QLocalServer::removeServer(LocalSocketHelper::serverPath());
}

void TestLocalSocketHelper::greetingHoldsExactlyThreeMembers()
{
    const QJsonObject object =
        QJsonDocument::fromJson(LocalSocketHelper::greeting(QStringLiteral("A"))).object();
    QCOMPARE(object, (QJsonObject{{QStringLiteral("auth_code"), QStringLiteral("A")},
                                  {QStringLiteral("client_type"), QStringLiteral("windows")},
                                  {QStringLiteral("client_version"), QStringLiteral("3.2.1")}}));
    QCOMPARE(LocalSocketHelper::greeting(QStringLiteral("A")),
             QByteArray(R"({"auth_code":"A","client_type":"windows","client_version":"3.2.1"})"));
}

QByteArray TestLocalSocketHelper::readAtLeast(int size)
{
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_received += m_peer ? m_peer->readAll() : QByteArray(), m_received.size() >= size), 20000);
    }();
    const QByteArray got = m_received;
    m_received.clear();
    return got;
}

void TestLocalSocketHelper::greetingBeforePeerListensArrivesWhenItDoes()
{
    const int failuresBefore = messagesWith(QStringLiteral("连接服务器失败"));
    LocalSocketHelper::instance()->sendAuthCode(QStringLiteral("early"));
    // Its own connection attempt fails while nobody listens.
    QTRY_VERIFY_WITH_TIMEOUT(messagesWith(QStringLiteral("连接服务器失败")) > failuresBefore + 1, 20000);

    QVERIFY2(m_server.listen(LocalSocketHelper::serverPath()), qPrintable(m_server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.hasPendingConnections(), 20000);
    m_peer = m_server.nextPendingConnection();
    const QByteArray expected = LocalSocketHelper::greeting(QStringLiteral("early"));
    QCOMPARE(readAtLeast(expected.size()), expected);
    QTRY_VERIFY_WITH_TIMEOUT(messagesWith(QStringLiteral("连接服务端成功!")) == 1, 20000);
}

void TestLocalSocketHelper::twoGreetingsArriveSeparately()
{
    QVERIFY(m_peer);
    LocalSocketHelper::instance()->sendAuthCode(QStringLiteral("A"));
    LocalSocketHelper::instance()->sendAuthCode(QStringLiteral("B"));
    const QByteArray expected =
        LocalSocketHelper::greeting(QStringLiteral("A")) + LocalSocketHelper::greeting(QStringLiteral("B"));
    QCOMPARE(readAtLeast(expected.size()), expected);
    QVERIFY(!m_server.hasPendingConnections());
}

void TestLocalSocketHelper::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
}

KELVARIN_TEST_MAIN(TestLocalSocketHelper)
#include "tst_app_local_socket_helper.moc"
