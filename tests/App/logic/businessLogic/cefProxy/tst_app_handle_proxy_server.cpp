#include "LogCapture.h"
#include "RecordingSystemProxy.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/Handle_ProxyServer.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/DomainFilterManager.h"
#include "util/ProxyServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

using namespace KelvarinTest;

namespace {

RestfulResult call(const QString &method, const QVariantMap &items = QVariantMap())
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("not registered: ") + method);
    return IDistributor::run(*entry, items);
}

QString domainsOf(const QJsonArray &array)
{
    QStringList domains;
    for (const QJsonValue &value : array)
        domains << value.toObject().value(QStringLiteral("domain")).toString();
    return domains.join(QLatin1Char('|'));
}

QString fileDomains()
{
    QFile file(AppHelper::GetAppDataPath() + QStringLiteral("/config/blockeddomains.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return QUrl::fromPercentEncoding(domainsOf(QJsonDocument::fromJson(file.readAll()).array()).toUtf8());
}

DataHandler<BlockedDomainVO> &domains()
{
    return LocalVoLists::getInstance()->blockedDomains;
}

} // namespace

// The proxy-server methods of the bridge: the blocked-domain list and the proxy switch.
class TestHandleProxyServer : public QObject
{
    Q_OBJECT

    RecordingSystemProxy m_systemProxy;

private slots:
    void initTestCase()
    {
        Toast::setSuppressed(true);
        ISystemProxy::install(&m_systemProxy);
        Configurations::get()->initialize();
        LocalVoLists::getInstance()->load();
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
    }
    void init()
    {
        QMutexLocker lock(&domains().mutex());
        domains().list.clear();
        domains().save();
        DomainFilterManager::instance()->loadDomains();
    }
    void cleanupTestCase()
    {
        ProxyServer::getInstance()->stop();
        ISystemProxy::install(nullptr);
    }

    void storedForm_data();
    void storedForm();
    void addBlockedDomain_data();
    void addBlockedDomain();
    void unicodeEntryBlocksItsAsciiForm();
    void pages_data();
    void pages();
    void deleteBlockedDomain();
    void switchProxy();
    void startFailsWhilePortIsTaken();
};

void TestHandleProxyServer::storedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Unicode with port and path") << "https://Bücher.example:8443/x"
                                                << "bücher.example";
    QTest::newRow("port") << "example.com:8443"
                          << "example.com";
    QTest::newRow("user") << "user@host"
                          << "host";
    QTest::newRow("user, password and port") << "http://u:p@Host.test:80/?q"
                                             << "host.test";
    QTest::newRow("IPv6 with port") << "[::1]:443"
                                    << "[::1]";
    QTest::newRow("IPv6 without brackets") << "::1"
                                           << "::1";
    QTest::newRow("query without path") << "a.test?x=1"
                                        << "a.test";
}

void TestHandleProxyServer::storedForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(Handle_ProxyServer::storedForm(text), stored);
}

void TestHandleProxyServer::addBlockedDomain_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("listed"); // after "example.com" and this request

    QTest::newRow("scheme in capitals, path and query")
        << QVariantMap{{"domain", "HTTPS://News.Example.ORG/a/b?c=d"}} << 0 << "成功获取"
        << "example.com|news.example.org";
    QTest::newRow("percent-encoded") << QVariantMap{{"domain", "http%3A%2F%2Fa.test%2Fx"}} << 0 << "成功获取"
                                     << "example.com|a.test";
    QTest::newRow("listed, other case") << QVariantMap{{"domain", "EXAMPLE.com"}} << 1 << "域名已添加"
                                        << "example.com";
    QTest::newRow("listed, with scheme and path")
        << QVariantMap{{"domain", "http://Example.com/x"}} << 1 << "域名已添加"
        << "example.com";
    QTest::newRow("only a scheme") << QVariantMap{{"domain", "http://"}} << 0 << "成功获取"
                                   << "example.com";
    QTest::newRow("slash after the scheme") << QVariantMap{{"domain", " https:///x "}} << 0 << "成功获取"
                                            << "example.com";
    QTest::newRow("no domain item") << QVariantMap{{"x", "a.test"}} << 1 << "请求参数错误"
                                    << "example.com";
    QTest::newRow("no items") << QVariantMap() << 1 << "请求没有参数"
                              << "example.com";
}

void TestHandleProxyServer::addBlockedDomain()
{
    QFETCH(QVariantMap, items);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, listed);

    QCOMPARE(call("proxyServer/addBlockedDomain", {{"domain", "example.com"}}).code, 0);
    const RestfulResult result = call("proxyServer/addBlockedDomain", items);
    QCOMPARE(result.code, code);
    QCOMPARE(result.message, message);
    if (code == 0)
        QCOMPARE(domainsOf(result.dataArray), listed);
    QCOMPARE(domainsOf(call("proxyServer/getBlockedDomains").dataArray), listed);
    QCOMPARE(fileDomains(), listed);
    // The proxy's filter follows the list.
    for (const QString &domain : listed.split(QLatin1Char('|')))
        QVERIFY(DomainFilterManager::instance()->isBlocked(domain));
}

// The page adds a name in Unicode; clients ask for it in its ASCII form.
void TestHandleProxyServer::unicodeEntryBlocksItsAsciiForm()
{
    QCOMPARE(call("proxyServer/addBlockedDomain", {{"domain", "https://Bücher.example/"}}).code, 0);
    ProxyServer proxy;
    proxy.setDomainFilter(DomainFilterManager::instance());
    QVERIFY(proxy.start(0));
    QSignalSpy logged(&proxy, &ProxyServer::requestLogged);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(proxy.port()));
    QVERIFY(client.waitForConnected(5000));
    client.write("CONNECT xn--bcher-kva.example:443 HTTP/1.1\r\nHost: xn--bcher-kva.example:443\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(client.readAll(), QByteArray());
    QVERIFY(logged.contains({QStringLiteral("阻止访问: xn--bcher-kva.example")}));
}

void TestHandleProxyServer::pages_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<int>("total"); // -1: the whole list as an array

    QTest::newRow("page 2 of size 2")
        << QVariantMap{{"pageSize", "2"}, {"pageNo", "2"}} << "c.test|d.test" << 5;
    QTest::newRow("page 3") << QVariantMap{{"pageSize", "2"}, {"pageNo", "3"}} << "e.test" << 5;
    QTest::newRow("page 4") << QVariantMap{{"pageSize", "2"}, {"pageNo", "4"}} << "" << 5;
    QTest::newRow("page 0") << QVariantMap{{"pageSize", "2"}, {"pageNo", "0"}} << "" << 5;
    QTest::newRow("size -2") << QVariantMap{{"pageSize", "-2"}, {"pageNo", "2"}} << "" << 5;
    QTest::newRow("only pageSize") << QVariantMap{{"pageSize", "2"}} << "a.test|b.test|c.test|d.test|e.test"
                                   << -1;
}

void TestHandleProxyServer::pages()
{
    QFETCH(QVariantMap, items);
    QFETCH(QString, listed);
    QFETCH(int, total);

    for (const char *domain : {"a.test", "b.test", "c.test", "d.test", "e.test"})
        QCOMPARE(call("proxyServer/addBlockedDomain", {{"domain", domain}}).code, 0);
    const RestfulResult result = call("proxyServer/getBlockedDomains", items);
    QCOMPARE(result.code, 0);
    if (total < 0) {
        QCOMPARE(domainsOf(result.dataArray), listed);
    } else {
        QCOMPARE(result.dataObject.value("totalNum").toInt(), total);
        QCOMPARE(domainsOf(result.dataObject.value("array").toArray()), listed);
    }
}

void TestHandleProxyServer::deleteBlockedDomain()
{
    call("proxyServer/addBlockedDomain", {{"domain", "a.test"}});
    call("proxyServer/addBlockedDomain", {{"domain", "b.test"}});
    const QVector<BlockedDomainVO> records = domains().items();
    // Added in the same second, they still have ids of their own.
    QVERIFY(records.at(0).id != records.at(1).id);

    LogCapture log;
    RestfulResult result = call("proxyServer/deleteBlockedDomain", {{"id", "1"}});
    QCOMPARE(result.code, 0);
    QVERIFY(!log.linesWith("指令词未找到，删除失败 - id : 1").isEmpty());
    QCOMPARE(domainsOf(QJsonDocument::fromJson(result.data.toUtf8()).array()),
             QStringLiteral("a.test|b.test"));

    result = call("proxyServer/deleteBlockedDomain", {{"id", QString::number(records.at(0).id)}});
    QCOMPARE(result.code, 0);
    QCOMPARE(result.message, QStringLiteral("成功获取"));
    // The list goes back as JSON text.
    QCOMPARE(domainsOf(QJsonDocument::fromJson(result.data.toUtf8()).array()), QStringLiteral("b.test"));
    QCOMPARE(fileDomains(), QStringLiteral("b.test"));
    QVERIFY(!DomainFilterManager::instance()->isBlocked(QStringLiteral("a.test")));
    QVERIFY(DomainFilterManager::instance()->isBlocked(QStringLiteral("b.test")));

    QCOMPARE(call("proxyServer/deleteBlockedDomain", {{"x", "1"}}).message,
             QStringLiteral("请求中没有带有效参数"));
    QCOMPARE(call("proxyServer/deleteBlockedDomain").message, QStringLiteral("请求没有参数"));
}

void TestHandleProxyServer::switchProxy()
{
    ProxyServer *proxy = ProxyServer::getInstance();
    m_systemProxy.calls.clear();
    QVERIFY(!proxy->isRunning());

    RestfulResult result = call("proxyServer/startProxyServer");
    QCOMPARE(result.message, QStringLiteral("打开代理成功"));
    QVERIFY(result.data.isEmpty() && result.dataObject.isEmpty());
    QVERIFY(proxy->isRunning());
    QCOMPARE(proxy->port(), 8080);
    QCOMPARE(m_systemProxy.calls, QStringList{"enable 127.0.0.1:8080"});
    QCOMPARE(call("proxyServer/getUseLocalProxy").dataObject, QJsonObject({{"bUseLocalProxy", true}}));
    QCOMPARE(
        QSettings(Configurations::filePath(), QSettings::IniFormat).value("Setting/UseLocalProxy").toBool(),
        true);

    // Started again: only the setting.
    QCOMPARE(call("proxyServer/startProxyServer").code, 0);
    QCOMPARE(m_systemProxy.calls.size(), 1);

    result = call("proxyServer/stopProxyServer");
    QCOMPARE(result.message, QStringLiteral("关闭代理成功"));
    QVERIFY(!proxy->isRunning());
    QCOMPARE(m_systemProxy.calls, (QStringList{"enable 127.0.0.1:8080", "restore"}));
    QCOMPARE(call("proxyServer/getUseLocalProxy").dataObject, QJsonObject({{"bUseLocalProxy", false}}));
    QCOMPARE(call("proxyServer/stopProxyServer").code, 0);
    QCOMPARE(m_systemProxy.calls.size(), 2);

    for (const char *name : {"proxyServer/startProxyServer", "proxyServer/stopProxyServer"})
        QVERIFY(IDistributor::instance()->find(DistributorKind::Query, QLatin1String(name))->synchronous);
    for (const char *name : {"proxyServer/getBlockedDomains", "proxyServer/addBlockedDomain",
                             "proxyServer/deleteBlockedDomain", "proxyServer/getUseLocalProxy"})
        QVERIFY(!IDistributor::instance()->find(DistributorKind::Query, QLatin1String(name))->synchronous);
}

// Another program holding the port: the page is told why, and nothing claims the proxy is on.
void TestHandleProxyServer::startFailsWhilePortIsTaken()
{
    ProxyServer *proxy = ProxyServer::getInstance();
    QVERIFY(!proxy->isRunning());
    QTcpServer holder;
    if (!holder.listen(QHostAddress::LocalHost, 8080))
        QSKIP("127.0.0.1:8080 is taken already");
    Configurations::get()->setUseLocalProxy(false);
    m_systemProxy.calls.clear();

    const RestfulResult result = call("proxyServer/startProxyServer");
    QCOMPARE(result.code, 1);
    QVERIFY(!proxy->errorString().isEmpty());
    QCOMPARE(result.message, QStringLiteral("打开代理失败: ") + proxy->errorString());
    QVERIFY(!proxy->isRunning());
    QCOMPARE(m_systemProxy.calls, QStringList());
    QCOMPARE(call("proxyServer/getUseLocalProxy").dataObject, QJsonObject({{"bUseLocalProxy", false}}));

    holder.close();
    QCOMPARE(call("proxyServer/startProxyServer").code, 0);
    QVERIFY(proxy->isRunning());
    QCOMPARE(call("proxyServer/stopProxyServer").code, 0);
}

KELVARIN_TEST_MAIN(TestHandleProxyServer)
#include "tst_app_handle_proxy_server.moc"
