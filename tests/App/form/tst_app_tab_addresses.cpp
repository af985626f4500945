#include "TestMain.h"
#include "form/TabAddresses.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using TabAddresses::Inputs;

// Tab addresses: resolving an unresolved tab address, device folders and saved arrangements.
class TestTabAddresses : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;

    Inputs inputs(bool useWebServer, int area, bool context, const QString &product = QString()) const
    {
        Inputs in;
        in.area = area;
        in.useWebServer = useWebServer;
        in.webServerPort = 6001;
        in.dataFolder = m_data.path();
        in.hasContext = context;
        in.productName = product;
        return in;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // The device family "Pevro" has pages in both roots; "Other" has none.
        QVERIFY(QDir().mkpath(m_data.filePath(QStringLiteral("assets/html/Pevro"))));
        QVERIFY(QDir().mkpath(m_data.filePath(QStringLiteral("InnerWebServer/html/Pevro"))));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("webServer");
        QTest::addColumn<int>("area");
        QTest::addColumn<bool>("context");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("expected"); // "<root>" stands for the page root

        QTest::newRow("empty") << "" << false << 1 << true << "Pevro"
                               << "";
        QTest::newRow("empty, web server") << "" << true << 1 << true << "Pevro"
                                           << "";
        QTest::newRow("outside") << "https://a.example/x" << false << 1 << false << ""
                                 << "https://a.example/x";
        QTest::newRow("http in a query") << "index.html?next=http" << true << 1 << false << ""
                                         << "http://127.0.0.1:6001/common/index.html?next=http";
        // Only http(s) with a host passes as it is; any other address with a scheme is refused.
        QTest::newRow("javascript") << "javascript:alert(1)//http./b.html" << false << 1 << false << ""
                                    << "";
        QTest::newRow("data") << "data:text/html,<b>http</b>" << false << 1 << false << ""
                              << "";
        QTest::newRow("blob") << "blob:https://a.example/0b1f" << false << 1 << false << ""
                              << "";
        QTest::newRow("file outside the roots") << "file:///tmp/http./b.html" << false << 1 << false << ""
                                                << "";
        QTest::newRow("http without host") << "http:///b.html" << false << 1 << false << ""
                                           << "";
        QTest::newRow("xhttpx is a page name") << "xhttpx" << false << 1 << false << ""
                                               << "file://<root>/xhttpx";
        QTest::newRow("HTTP upper case is no outside address") << "HTTP.html" << false << 1 << false << ""
                                                               << "file://<root>/HTTP.html";
        QTest::newRow("area 1 takes the first")
            << "https://cn.example,https://en.example" << false << 1 << false << ""
            << "https://cn.example";
        QTest::newRow("area 2 takes the second")
            << "https://cn.example,https://en.example" << false << 2 << false << ""
            << "https://en.example";
        QTest::newRow("area 3 falls back to the first")
            << "https://cn.example,https://en.example" << false << 3 << false << ""
            << "https://cn.example";
        QTest::newRow("area 0 falls back to the first") << "a.html,b.html" << false << 0 << false << ""
                                                        << "file://<root>/a.html";
        QTest::newRow("area 2, then made absolute") << "a.html,b.html" << true << 2 << false << ""
                                                    << "http://127.0.0.1:6001/common/b.html";
        QTest::newRow("single address in area 2") << "a.html" << false << 2 << false << ""
                                                  << "file://<root>/a.html";
        QTest::newRow("root-relative keeps ./")
            << "./common/index.html#/noDevice" << false << 1 << true << "Pevro"
            << "file://<root>/./common/index.html#/noDevice";
        QTest::newRow("root-relative, web server")
            << "./common/index.html#/noDevice" << true << 1 << true << "Pevro"
            << "http://127.0.0.1:6001/./common/index.html#/noDevice";
        QTest::newRow("device folder") << "index.html#/settings" << false << 1 << true << "Pevro"
                                       << "file://<root>/Pevro/index.html#/settings";
        QTest::newRow("device folder, web server") << "index.html#/settings" << true << 1 << true << "Pevro"
                                                   << "http://127.0.0.1:6001/Pevro/index.html#/settings";
        QTest::newRow("no context") << "index.html#/settings" << false << 1 << false << "Pevro"
                                    << "file://<root>/index.html#/settings";
        QTest::newRow("no context, web server") << "index.html#/settings" << true << 1 << false << ""
                                                << "http://127.0.0.1:6001/common/index.html#/settings";
        QTest::newRow("folder missing") << "index.html" << false << 1 << true << "Other"
                                        << "file://<root>/index.html";
        QTest::newRow("folder missing, web server") << "index.html" << true << 1 << true << "Other"
                                                    << "http://127.0.0.1:6001/common/index.html";
        QTest::newRow("name climbing out") << "index.html" << false << 1 << true << ".."
                                           << "file://<root>/index.html";
        QTest::newRow("name with a path") << "index.html" << true << 1 << true << "../assets/html/Pevro"
                                          << "http://127.0.0.1:6001/common/index.html";
    }

    void resolve()
    {
        QFETCH(QString, url);
        QFETCH(bool, webServer);
        QFETCH(int, area);
        QFETCH(bool, context);
        QFETCH(QString, product);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("<root>"), m_data.filePath(QStringLiteral("assets/html")));
        QCOMPARE(TabAddresses::resolve(url, inputs(webServer, area, context, product)), expected);
    }

    void resolvedPageRootIsAFileUrl()
    {
        const QString result =
            TabAddresses::resolve(QStringLiteral("index.html#/settings"), inputs(false, 1, false));
        QVERIFY(result.startsWith(QStringLiteral("file:///")));
        QCOMPARE(QUrl(result).toLocalFile(), m_data.filePath(QStringLiteral("assets/html/index.html")));
    }

    void deviceFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "Pevro"
                               << "Pevro";
        QTest::newRow("blanks and dots inside") << "My Mouse v1.2"
                                                << "My Mouse v1.2";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("slash") << "a/b"
                               << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3) << "";
    }

    void deviceFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(TabAddresses::deviceFolder(name), folder);
    }

    void savedTabs_data()
    {
        const QJsonArray two{QJsonObject{{"tabName", "A"}, {"url", "a.html"}},
                             QJsonObject{{"tabName", "B"}, {"url", "b.html"}, {"hidden", true}}};
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        auto json = [](const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson()); };
        QTest::newRow("same model") << json({{"tabModel", 12}, {"tabArr", two}})
                                    << QStringList{"a.html", "b.html"};
        QTest::newRow("model as text")
            << json({{"tabModel", "12"}, {"tabArr", two}}) << QStringList{"a.html", "b.html"};
        QTest::newRow("other model") << json({{"tabModel", 13}, {"tabArr", two}}) << QStringList();
        QTest::newRow("no model") << json({{"tabArr", two}}) << QStringList();
        QTest::newRow("empty array") << json({{"tabModel", 12}, {"tabArr", QJsonArray()}}) << QStringList();
        QTest::newRow("array missing") << json({{"tabModel", 12}}) << QStringList();
        QTest::newRow("empty object") << "{}" << QStringList();
        QTest::newRow("array document") << "[1,2]" << QStringList();
        QTest::newRow("not JSON") << "{tabModel: 12" << QStringList();
        QTest::newRow("empty text") << "" << QStringList();
    }

    void savedTabs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QStringList got;
        for (const DeviceTab &tab : TabAddresses::savedTabs(text, 12))
            got << tab.url;
        QCOMPARE(got, urls);
    }

    void deviceTabIds_data()
    {
        QTest::addColumn<QString>("tabId");
        QTest::addColumn<bool>("device");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("device") << "device" << true;
        QTest::newRow("inside, any case") << "myDEVICEsettings" << true;
        QTest::newRow("ai") << "ai" << false;
        QTest::newRow("meeting") << "conferenceAssistant" << false;
    }

    void deviceTabIds()
    {
        QFETCH(QString, tabId);
        QFETCH(bool, device);
        QCOMPARE(TabAddresses::isDeviceTabId(tabId), device);
    }
};

KELVARIN_TEST_MAIN(TestTabAddresses)
#include "tst_app_tab_addresses.moc"
