// The AI page of a mouse key: the key action's selection, the main window's AI view, the key
// chord, the local notice and the system browser, on the X display (the browser is the desktop's
// default handler, a recorder made the default with xdg-mime).
#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "SocatUdpReceiver.h"
#include "TestMain.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LocalUdpNotice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <thread>

Q_DECLARE_METATYPE(QVector<KeyAction>)

using KelvarinTest::SocatUdpReceiver;

namespace {

// Stands in for the main window: records the AI-view switches, "()" for one without an address.
class MainWindowRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QList<QThread *> threads;
public slots:
    void changeToAiView()
    {
        calls << QStringLiteral("()");
        threads << QThread::currentThread();
    }
    void changeToAiView(QString url) { calls << url; }
};

// Takes the addresses of a scheme that QDesktopServices hands to it.
class SchemeRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

struct KeyRecorder
{
    QMutex mutex;
    QVector<MouseDevice::KeyStroke> events;
    int answer = -1; // events reported as sent; -1 all of them
};

QStringList keyTexts(const QVector<MouseDevice::KeyStroke> &events)
{
    QStringList texts;
    for (const MouseDevice::KeyStroke &event : events)
        texts << QStringLiteral("%1%2")
                     .arg(event.press ? '+' : '-')
                     .arg(event.virtualKey, 2, 16, QLatin1Char('0'));
    return texts;
}

const QStringList kChord = {"+12", "+10", "+5a", "+58", "-58", "-5a", "-10", "-12"};

// A recognised mouse of the model with its product; the product's key actions as given.
struct Mouse
{
    Mouse(int model, const QVector<KeyAction> &actions, bool longPressToAiPage = false)
    {
        context.device = new DeviceHardwareInfo();
        context.device->model = model;
        context.device->serialNumber = QStringLiteral("Vexo00112233");
        product->keyActions = actions;
        product->longPressAiToAiPage = longPressToAiPage;
        context.setCatalogueMatch(product, nullptr);
        logic = new MouseDevice(&context);
        context.logic = logic;
    }
    KeyAction *action(const QString &key) { return product->findKeyAction(key); }

    ProductInfoPtr product = std::make_shared<ProductInfo>();
    DeviceContext context;
    MouseDevice *logic = nullptr;
};

KeyAction keyAction(const QString &key, const QString &kind, const QString &url,
                    const QString &extra = QString())
{
    KeyAction action;
    action.key = key;
    action.action = kind;
    action.url = url;
    action.mark = QStringLiteral("Mark");
    action.extra = extra;
    return action;
}

bool writeText(const QString &path, const QByteArray &text,
               QFile::Permissions permissions = QFile::Permissions())
{
    QFile file(path);
    if (!file.open(QFile::WriteOnly | QFile::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestMouseAiPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void aiPage_data();
    void aiPage();
    void browserActionOpensOnlyWebAddresses();
    void chordFailureTipOncePerProcess();
    void keyPressOnReaderThread();

private:
    MainWindowRecorder m_window;
    KeyRecorder m_keys;
    SchemeRecorder m_schemes;
};

void TestMouseAiPage::initTestCase()
{
    AppHelper::getInstance()->setMainWindowObject(&m_window);
    MouseDevice::setKeyEventSender([this](const QVector<MouseDevice::KeyStroke> &events) {
        QMutexLocker lock(&m_keys.mutex);
        m_keys.events += events;
        return m_keys.answer < 0 ? events.size() : m_keys.answer;
    });
    // The installation's partner data names the cloud-desktop client.
    const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(config));
    QVERIFY(writeText(config + QStringLiteral("/partner_pages.ini"),
                      "[PageActions]\nCloudDesktopUrl=kelvarindesk://launch\n"));
    QDesktopServices::setUrlHandler(QStringLiteral("kelvarindesk"), &m_schemes, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("kelvarinapp"), &m_schemes, "open");
}

void TestMouseAiPage::cleanup()
{
    QCoreApplication::sendPostedEvents();
    m_window.calls.clear();
    m_window.threads.clear();
    m_keys.events.clear();
    m_keys.answer = -1;
    m_schemes.opened.clear();
    RunEnv::webTabCount = 0;
}

void TestMouseAiPage::aiPage_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("call"); // "open", "select", "selectFromKey"
    QTest::addColumn<QVector<KeyAction>>("actions");
    QTest::addColumn<bool>("longPressToAiPage");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("selected"); // key of the selected action, "" none
    QTest::addColumn<QStringList>("aiViews");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QStringList>("schemes");

    const QVector<KeyAction> search = {keyAction("searchClick", "2", "https://ai.example/search")};
    const QVector<KeyAction> winPop = {
        keyAction("searchClick", "2", "https://ai.example/search", "size=1;WINPOP")};
    const QStringList none;
    const QStringList view = {"()"};

    QTest::newRow("2287: cloud-desktop client only") << 2287 << "open" << search << false << 1 << "" << none
                                                     << none << false << QStringList{"kelvarindesk://launch"};
    QTest::newRow("40: selected, one notice")
        << 40 << "open" << search << false << 0 << "searchClick" << none << none << true << none;
    QTest::newRow("22: chord") << 22 << "open" << search << false << 0 << "searchClick" << none << kChord
                               << false << none;
    QTest::newRow("1058: chord") << 1058 << "open" << search << false << 0 << "searchClick" << none << kChord
                                 << false << none;
    QTest::newRow("2147: chord without a search action")
        << 2147 << "open" << QVector<KeyAction>{} << false << 0 << "" << none << kChord << false << none;
    QTest::newRow("no key actions, tabs: AI view")
        << 7 << "open" << QVector<KeyAction>{} << false << 2 << "" << view << none << false << none;
    QTest::newRow("no key actions, no tabs")
        << 7 << "open" << QVector<KeyAction>{} << false << 0 << "" << none << none << false << none;
    QTest::newRow("open with tabs: selected, AI view")
        << 7 << "open" << search << false << 1 << "searchClick" << view << none << false << none;
    QTest::newRow("key without winPop: no AI view")
        << 7 << "selectFromKey" << search << false << 1 << "searchClick" << none << none << false << none;
    QTest::newRow("key with WINPOP: AI view")
        << 7 << "selectFromKey" << winPop << false << 1 << "searchClick" << view << none << false << none;
    QTest::newRow("key with long press to AI page: AI view")
        << 7 << "selectFromKey" << search << true << 1 << "searchClick" << view << none << false << none;
    QTest::newRow("WINPOP without tabs")
        << 7 << "selectFromKey" << winPop << false << 0 << "searchClick" << none << none << false << none;
    QTest::newRow("not from a key, tabs: AI view")
        << 7 << "select" << search << false << 1 << "searchClick" << view << none << false << none;
}

void TestMouseAiPage::aiPage()
{
    QFETCH(int, model);
    QFETCH(QString, call);
    QFETCH(QVector<KeyAction>, actions);
    QFETCH(bool, longPressToAiPage);
    QFETCH(int, tabs);
    QFETCH(QString, selected);
    QFETCH(QStringList, aiViews);
    QFETCH(QStringList, keys);
    QFETCH(bool, notice);
    QFETCH(QStringList, schemes);

    SocatUdpReceiver udp;
    if (notice)
        QVERIFY2(udp.start(LocalUdpNotice::Port), qPrintable(udp.errorText()));
    Mouse mouse(model, actions, longPressToAiPage);
    RunEnv::webTabCount = tabs;
    if (call == QLatin1String("open"))
        mouse.logic->openAiPage();
    else
        mouse.logic->selectAction(mouse.action(QStringLiteral("searchClick")),
                                  call == QLatin1String("selectFromKey"));

    const std::shared_ptr<const KeyAction> chosen = mouse.context.selectedAction.load();
    QCOMPARE(chosen ? chosen->key : QString(), selected);
    QCOMPARE(keyTexts(m_keys.events), keys);
    QCOMPARE(m_schemes.opened, schemes);
    if (notice) {
        const QByteArray expected = "{\n    \"text\": \"\",\n    \"type\": 2\n}\n";
        QVERIFY(udp.waitForBytes(expected.size()));
        QCOMPARE(SocatUdpReceiver::iconvToUtf8(udp.received(), "GBK"), expected);
    }
    // The switch is queued: nothing before the event loop runs.
    QVERIFY(m_window.calls.isEmpty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_window.calls, aiViews);
}

// Action "1" opens its address with the desktop's default browser, action "2" does not; an
// address of another scheme never reaches a handler.
void TestMouseAiPage::browserActionOpensOnlyWebAddresses()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        QSKIP("needs xdg-utils");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("opened.txt"));
    const QString recorder = dir.filePath(QStringLiteral("browser.sh"));
    QVERIFY(writeText(recorder,
                      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(applications));
    QVERIFY(
        writeText(applications + QStringLiteral("/kelvarin-browser-recorder.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Browser recorder\nExec=%1 %u\n"
                                 "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n")
                      .arg(recorder)
                      .toUtf8()));
    for (const char *type : {"x-scheme-handler/http", "x-scheme-handler/https"})
        QCOMPARE(
            QProcess::execute(QStringLiteral("xdg-mime"),
                              {QStringLiteral("default"), QStringLiteral("kelvarin-browser-recorder.desktop"),
                               QString::fromLatin1(type)}),
            0);

    Mouse mouse(7, {keyAction("searchClick", "2", "https://ai.example/in-window"),
                    keyAction("translateClick", "1", "https://ai.example/translate?q=1&lang=en"),
                    keyAction("other", "1", "kelvarinapp://run?file=/bin/sh"),
                    keyAction("local", "1", "file:///etc/hostname")});
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    mouse.logic->selectAction(mouse.action(QStringLiteral("searchClick")), true);
    mouse.logic->selectAction(mouse.action(QStringLiteral("other")), true);
    mouse.logic->selectAction(mouse.action(QStringLiteral("local")), true);
    QVERIFY(m_schemes.opened.isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("not an http or https address")).size(), 2);
    QVERIFY(mouse.context.selectedAction.load()->sameAs(*mouse.action(QStringLiteral("local"))));

    mouse.logic->selectAction(mouse.action(QStringLiteral("translateClick")), true);
    QVERIFY(mouse.context.selectedAction.load()->sameAs(*mouse.action(QStringLiteral("translateClick"))));
    QTRY_COMPARE_WITH_TIMEOUT(readText(record), QStringLiteral("https://ai.example/translate?q=1&lang=en\n"),
                              30000);
    QCOMPARE(log.linesWith(QStringLiteral("https://ai.example/translate?q=1&lang=en isOk:")).size(), 1);
}

void TestMouseAiPage::chordFailureTipOncePerProcess()
{
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    Mouse mouse(22, {});
    m_keys.answer = 5;
    mouse.logic->sendAiPageHotkey();
    mouse.logic->sendAiPageHotkey();
    QCOMPARE(keyTexts(m_keys.events), kChord + kChord);
    QTRY_COMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).at(0).toInt(), 1);
    QCOMPARE(tips.at(0).at(1).toString(),
             QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"));
    QCOMPARE(tips.at(0).at(2).toInt(), 5000);
    mouse.logic->openAiPage();
    QCoreApplication::processEvents();
    QCOMPARE(tips.size(), 1);
}

// The AI key's short press set to open the AI page, reported on a reader thread as from a HID
// device: the chord is typed there, the AI view switch reaches the main window on its thread.
void TestMouseAiPage::keyPressOnReaderThread()
{
    Mouse mouse(22, {keyAction("searchClick", "2", "https://ai.example/search")});
    std::unique_ptr<MouseSetting> setting(static_cast<MouseSetting *>(mouse.logic->createSetting()));
    setting->aiKeyShort_function = KA_OpenAiPage;
    mouse.context.setting = setting.get();
    mouse.context.listener = new KelvarinTest::ProbeDeviceListener(&mouse.context);
    RunEnv::webTabCount = 1;
    std::thread reader([&mouse] {
        unsigned char report[32] = {};
        report[5] = 0x41;
        mouse.logic->handleData(report, 32);
    });
    reader.join();
    QCOMPARE(keyTexts(m_keys.events), kChord);
    QVERIFY(mouse.context.selectedAction.load()->sameAs(*mouse.action(QStringLiteral("searchClick"))));
    QTRY_COMPARE(m_window.calls, QStringList{"()"});
    QCOMPARE(m_window.threads.value(0), QThread::currentThread());
    mouse.context.setting = nullptr;
}

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    // The generic desktop: web addresses open through xdg-open and the user's xdg-mime defaults.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "DEFAULT_BROWSER"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TestMouseAiPage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_app_mouse_aipage_x11.moc"
