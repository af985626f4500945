// The AI pages a mouse's key actions preload in hidden web windows, and the image search that a
// screenshot opens in the main window's AI view.
#include "LogCapture.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/WebWindowMaker.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QUrlQuery>
#include <QWidget>

#include <memory>

namespace {

// Stands in for the main window: records the AI-view switches, "()" for one without an address.
class MainWindowRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
public slots:
    void changeToAiView() { calls << QStringLiteral("()"); }
    void changeToAiView(QString url) { calls << url; }
};

// The windows the maker was asked for.
struct MadeWindow
{
    QString address;
    QString mark;
    DeviceContext *context = nullptr;
    QPointer<QWidget> window;
};

struct Mouse
{
    explicit Mouse(int model, const QString &serial = QStringLiteral("Vexo00112233"))
    {
        context.device = new DeviceHardwareInfo();
        context.device->model = model;
        context.device->serialNumber = serial;
        KeyAction search;
        search.key = QStringLiteral("searchClick");
        search.action = QStringLiteral("2");
        search.url = QStringLiteral("https://ai.example/search");
        search.mark = QStringLiteral("SearchMark");
        KeyAction translate = search;
        translate.key = QStringLiteral("translateClick");
        translate.url = QStringLiteral("https://ai.example/translate");
        translate.mark = QStringLiteral("TranslateMark");
        product->keyActions = {search, translate};
        context.setCatalogueMatch(product, nullptr);
        logic = new MouseDevice(&context);
        context.logic = logic;
    }
    KeyAction *action(const QString &key) { return product->findKeyAction(key); }

    ProductInfoPtr product = std::make_shared<ProductInfo>();
    DeviceContext context;
    MouseDevice *logic = nullptr;
};

} // namespace

class TestMousePreload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void preload_data();
    void preload();
    void preloadWithoutMaker();
    void twoDevicesOfOneProductKeepTheirSerials();
    void windowsGoWithTheDevice();
    void imageSearch_data();
    void imageSearch();

private:
    QList<MadeWindow> m_made;
    MainWindowRecorder m_window;
};

void TestMousePreload::initTestCase()
{
    AppHelper::getInstance()->setMainWindowObject(&m_window);
    const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/partner_pages.ini"));
    QVERIFY(file.open(QFile::WriteOnly));
    file.write("[Partner8]\nCode=eighth\nKey=ABCDEFGHIJKLMNOP\n"
               "[PageActions]\nSerialQueryCustomer=cust & co\nSerialQueryProduct=P15\n");
}

void TestMousePreload::cleanup()
{
    WebWindowMaker::install(WebWindowMaker::Maker());
    for (const MadeWindow &made : qAsConst(m_made))
        delete made.window.data();
    m_made.clear();
    m_window.calls.clear();
}

void TestMousePreload::preload_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("storedSearch"); // the search action's address after preloading
    QTest::addColumn<bool>("signedSearch");    // the search window's address carries the signed query

    const QString version = UpgradeHelper::getCurrentVersion();
    QTest::newRow("plain model") << 7 << "Vexo0011"
                                 << "https://ai.example/search" << false;
    for (int model : {43, 50, 57})
        QTest::addRow("%d: version, signed", model)
            << model << "Vexo0011" << QStringLiteral("https://ai.example/search?type=mouse&v=") + version
            << true;
    QTest::newRow("15: serial query, values encoded")
        << 15 << "Vexo 1&x=2"
        << "https://ai.example/search?serialstring=Vexo%201%26x%3D2&customer=cust%20%26%20co&product=P15"
        << false;
}

// Both actions get a hidden window at 0.8 of the screen (offscreen: 800 x 600); a second call
// reuses them and leaves the stored address as the first made it.
void TestMousePreload::preload()
{
    QFETCH(int, model);
    QFETCH(QString, serial);
    QFETCH(QString, storedSearch);
    QFETCH(bool, signedSearch);
    WebWindowMaker::install([this](const QString &address, const QString &mark, DeviceContext *context) {
        MadeWindow made{address, mark, context, new QWidget};
        m_made << made;
        return made.window.data();
    });

    Mouse mouse(model, serial);
    QCOMPARE(AppHelper::getCurrentScreen()->availableGeometry().size(), QSize(800, 600));
    for (int round = 0; round < 2; ++round) {
        mouse.logic->preloadPage();
        QCOMPARE(m_made.size(), 2);
        QCOMPARE(mouse.logic->actionUrl(mouse.action(QStringLiteral("searchClick"))), storedSearch);
        // The catalogue record, shared by the product's devices, stays as loaded.
        QCOMPARE(mouse.action(QStringLiteral("searchClick"))->url,
                 QStringLiteral("https://ai.example/search"));
        QCOMPARE(mouse.action(QStringLiteral("translateClick"))->url,
                 QStringLiteral("https://ai.example/translate"));
    }
    const MadeWindow &search = m_made.at(0);
    const MadeWindow &translate = m_made.at(1);
    QCOMPARE(search.mark, QStringLiteral("SearchMark"));
    QCOMPARE(translate.mark, QStringLiteral("TranslateMark"));
    QCOMPARE(search.context, &mouse.context);
    QCOMPARE(translate.address, QStringLiteral("https://ai.example/translate"));
    if (signedSearch) {
        QVERIFY2(search.address.startsWith(storedSearch + QStringLiteral("&data=")),
                 qPrintable(search.address));
        QVERIFY(search.address.contains(QStringLiteral("&cc=")));
    } else {
        QCOMPARE(search.address, storedSearch);
    }
    for (const MadeWindow &made : qAsConst(m_made)) {
        QVERIFY(made.window);
        QCOMPARE(made.window->size(), QSize(640, 480));
        QVERIFY(!made.window->isVisible());
    }
    // The logic keeps the windows by action key; the shared product is not written.
    QCOMPARE(mouse.logic->preloadedWindow(QStringLiteral("searchClick")), search.window.data());
    QCOMPARE(mouse.logic->preloadedWindow(QStringLiteral("translateClick")), translate.window.data());
    QCOMPARE(mouse.action(QStringLiteral("searchClick"))->spare, nullptr);
    QCOMPARE(mouse.action(QStringLiteral("translateClick"))->spare, nullptr);
}

// Two model-15 devices of one catalogue product: each page carries its own serial number.
void TestMousePreload::twoDevicesOfOneProductKeepTheirSerials()
{
    WebWindowMaker::install([this](const QString &address, const QString &mark, DeviceContext *context) {
        MadeWindow made{address, mark, context, new QWidget};
        m_made << made;
        return made.window.data();
    });
    Mouse first(15, QStringLiteral("SN-FIRST"));
    Mouse second(15, QStringLiteral("SN-SECOND"));
    second.context.setCatalogueMatch(first.product, nullptr);
    first.logic->preloadPage();
    second.logic->preloadPage();
    QCOMPARE(m_made.size(), 4);
    QVERIFY2(m_made.at(0).address.contains(QStringLiteral("serialstring=SN-FIRST&")),
             qPrintable(m_made.at(0).address));
    QVERIFY2(m_made.at(2).address.contains(QStringLiteral("serialstring=SN-SECOND&")),
             qPrintable(m_made.at(2).address));
    const KeyAction *search = first.action(QStringLiteral("searchClick"));
    QVERIFY(first.logic->actionUrl(search).contains(QStringLiteral("SN-FIRST")));
    QVERIFY(second.logic->actionUrl(search).contains(QStringLiteral("SN-SECOND")));
}

void TestMousePreload::preloadWithoutMaker()
{
    Mouse mouse(43);
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    mouse.logic->preloadPage();
    QCOMPARE(log.linesWith(QStringLiteral("No web window maker")).size(), 2);
    QVERIFY(!mouse.logic->preloadedWindow(QStringLiteral("searchClick")));
    QCOMPARE(mouse.action(QStringLiteral("searchClick"))->spare, nullptr);
}

// The windows are the device's: deleted with its logic, the shared product never written.
void TestMousePreload::windowsGoWithTheDevice()
{
    WebWindowMaker::install([this](const QString &address, const QString &mark, DeviceContext *context) {
        MadeWindow made{address, mark, context, new QWidget};
        m_made << made;
        return made.window.data();
    });
    auto mouse = std::make_unique<Mouse>(7);
    const ProductInfoPtr product = mouse->product;
    mouse->logic->preloadPage();
    QCOMPARE(m_made.size(), 2);
    mouse.reset();
    QVERIFY(!m_made.at(0).window);
    QVERIFY(!m_made.at(1).window);
    for (const KeyAction &action : qAsConst(product->keyActions))
        QCOMPARE(action.spare, nullptr);
}

void TestMousePreload::imageSearch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    const QString picture =
        QStringLiteral("https%3A%2F%2Foss.example%2Fshot%201.png%3Fsig%3Da%2Bb%26x%3D1%23top");
    QTest::newRow("0") << 0 << "https://ai.example/search/picture?image=" + picture;
    QTest::newRow("1") << 1 << "https://ai.example/search?image=" + picture;
    QTest::newRow("2") << 2 << "https://ai.example/search?image_4o=" + picture;
    QTest::newRow("3") << 3 << "https://ai.example/search/video?image_url=" + picture;
    QTest::newRow("4: empty address") << 4 << "";
}

void TestMousePreload::imageSearch()
{
    QFETCH(int, mode);
    QFETCH(QString, address);
    Mouse mouse(7);
    const QString picture = QStringLiteral("https://oss.example/shot 1.png?sig=a+b&x=1#top");
    mouse.logic->openImageSearch(mode, picture);
    QVERIFY(m_window.calls.isEmpty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_window.calls, QStringList{address});
    if (mode == 1)
        QCOMPARE(QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("image"), QUrl::FullyDecoded),
                 picture);

    // Without a search action nothing is opened.
    mouse.product->keyActions.clear();
    mouse.logic->openImageSearch(mode, picture);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_window.calls.size(), 1);
}

KELVARIN_TEST_MAIN(TestMousePreload)

#include "tst_app_mouse_preload.moc"
