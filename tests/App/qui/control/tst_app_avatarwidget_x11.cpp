#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XServer.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/WebWindowMaker.h"
#include "qui/control/AvatarWidget.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QScreen>

#include <memory>

using namespace KelvarinTest;

namespace {

TwoScreenDesktop &desktop()
{
    static TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-screen desktop.
const bool s_ownDesktop = desktop().makeCurrent();

QScreen *secondScreen()
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            return screen;
    }
    return nullptr;
}

// Web windows as plain widgets, with what was asked of them.
struct RecordingMaker
{
    QStringList made;
    QStringList navigated;
    QStringList titles;
    std::vector<std::unique_ptr<QWidget>> windows;

    void install()
    {
        WebWindowMaker::install(
            [this](const QString &address, const QString &mark, DeviceContext *context) {
                made << QStringLiteral("%1|%2|%3").arg(address, mark).arg(context == RunEnv::currentDevice);
                windows.push_back(std::make_unique<QWidget>());
                return windows.back().get();
            },
            [this](QWidget *window, const QString &address) {
                QVERIFY(window == windows.back().get());
                navigated << address;
            },
            [this](QWidget *window, const QString &title) {
                QVERIFY(window == windows.back().get());
                titles << title;
            });
    }
};

const QString loginKey = QStringLiteral("/Setting/UserLoginPage");

} // namespace

// The user block: round picture, the user-centre and login pages in one web window.
class TestAvatarWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingMaker> m_maker;
    DeviceContext m_device;

private slots:
    void initTestCase() { QVERIFY2(s_ownDesktop, "the two-screen desktop did not start"); }

    void init()
    {
        m_maker = std::make_unique<RecordingMaker>();
        m_maker->install();
        RunEnv::currentDevice = &m_device;
        Configurations::get()->setValue(loginKey, QStringLiteral("https://account.example.com/login"));
    }

    void cleanup()
    {
        WebWindowMaker::install(WebWindowMaker::Maker());
        m_maker.reset();
        RunEnv::currentDevice = nullptr;
    }

    void form()
    {
        AvatarWidget widget;
        QCOMPARE(widget.objectName(), QStringLiteral("AvatarWidget"));
        QCOMPARE(widget.lbAvatar()->size(), QSize(36, 36));
        QCOMPARE(widget.lbText2()->minimumHeight(), 16);
        widget.setTexts(QStringLiteral("用户名"), QStringLiteral("VIP"));
        QCOMPARE(widget.lbText1()->text(), QStringLiteral("用户名"));
        QCOMPARE(widget.lbText2()->text(), QStringLiteral("VIP"));
    }

    void roundPicture()
    {
        AvatarWidget widget;
        QPixmap picture(100, 50);
        picture.fill(Qt::red);
        widget.setAvatar(picture);
        const QImage shown = widget.lbAvatar()->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(shown.size(), QSize(36, 36));
        // A 36 x 18 ellipse at the top, the rest transparent.
        QCOMPARE(shown.pixelColor(18, 9), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(2, 9).alpha() > 0, true);
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(shown.pixelColor(18, 20).alpha(), 0);
        QCOMPARE(shown.pixelColor(18, 35).alpha(), 0);
    }

    void pagesShareOneCentredWindow()
    {
        QScreen *second = secondScreen();
        QVERIFY(second);
        QCursor::setPos(second->geometry().center());
        QTRY_COMPARE(QCursor::pos(), second->geometry().center());

        AvatarWidget widget;
        widget.setAvatar(QPixmap(36, 36));
        const QString userCenter = AvatarWidget::resolvePageUrl(QStringLiteral("./dist/index.html"));
        QTest::mouseClick(widget.lbAvatar(), Qt::LeftButton);
        QTest::mouseClick(widget.lbAvatar(), Qt::LeftButton);
        QCOMPARE(m_maker->made, QStringList{userCenter + QStringLiteral("||1")});
        QCOMPARE(m_maker->navigated, (QStringList{userCenter, userCenter}));
        QCOMPARE(m_maker->titles, (QStringList{QStringLiteral("用户中心"), QStringLiteral("用户中心")}));

        QWidget *window = widget.webWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const QRect available = second->availableGeometry();
        QCOMPARE(window->size(), QSize(int(available.width() * 0.5), int(available.height() * 0.55)));
        QCOMPARE(window->geometry().center(), available.center());

        // The first text line takes the same window to the login page; the title stays.
        QTest::mouseClick(widget.lbText1(), Qt::LeftButton);
        QCOMPARE(m_maker->made.size(), 1);
        QCOMPARE(m_maker->navigated.last(), QStringLiteral("https://account.example.com/login"));
        QCOMPARE(m_maker->titles.size(), 2);
    }

    void loginFirstMakesTheWindowWithTheLoginPage()
    {
        AvatarWidget widget;
        widget.setAvatar(QPixmap(36, 36));
        QTest::mouseClick(widget.lbText1(), Qt::LeftButton);
        QCOMPARE(m_maker->made, QStringList{QStringLiteral("https://account.example.com/login||1")});
        QCOMPARE(m_maker->navigated, QStringList{QStringLiteral("https://account.example.com/login")});
        QVERIFY(m_maker->titles.isEmpty());
    }

    void loginPageMustBeHttps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("http") << "http://account.example.com/login";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("unset") << "";
        QTest::newRow("no host") << "https:///login";
    }

    void loginPageMustBeHttps()
    {
        QFETCH(QString, address);
        Configurations::get()->setValue(loginKey, address);
        LogCapture log;
        AvatarWidget widget;
        widget.setAvatar(QPixmap(36, 36));
        QTest::mouseClick(widget.lbText1(), Qt::LeftButton);
        QVERIFY(m_maker->made.isEmpty());
        QVERIFY(m_maker->navigated.isEmpty());
        QVERIFY(!widget.webWindow());
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("UserLoginPage")).size(), 1);
    }

    void pageAddresses_data()
    {
        const QString data = AppHelper::GetAppDataPath();
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain path") << "dist/index.html"
                                    << "";
        QTest::newRow("root-relative")
            << "./dist/index.html"
            << QStringLiteral("file://") + data + QStringLiteral("/assets/html/./dist/index.html");
        QTest::newRow("web address") << "https://example.com/a"
                                     << "https://example.com/a";
        QTest::newRow("http anywhere") << "x/http/y"
                                       << "x/http/y";
    }

    void pageAddresses()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QVERIFY(AppHelper::GetAppDataPath().startsWith(QLatin1Char('/')));
        QCOMPARE(AvatarWidget::resolvePageUrl(path), url);
        if (path.startsWith(QLatin1String("./")))
            QVERIFY(url.startsWith(QStringLiteral("file:///")) &&
                    !url.startsWith(QStringLiteral("file:////")));
    }
};

KELVARIN_TEST_MAIN(TestAvatarWidget)
#include "tst_app_avatarwidget_x11.moc"
