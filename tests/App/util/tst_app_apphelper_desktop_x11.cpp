#include "LogCapture.h"
#include "TestMain.h"
#include "XServer.h"
#include "systems/IProcessTable.h"
#include "systems/x11/X11DesktopWindows.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

KelvarinTest::TwoScreenDesktop &desktop()
{
    static KelvarinTest::TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-screen desktop.
const bool s_ownDesktop = desktop().makeCurrent();

QScreen *secondScreen()
{
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen != QGuiApplication::primaryScreen())
            return screen;
    }
    return nullptr;
}

// The cloud-desktop client as the process table shows it: this test process.
class CloudDesktopIsThisProcess : public IProcessTable
{
public:
    bool snapshot(QVector<ProcessEntry> *processes) override
    {
        *processes = {{1, QStringLiteral("init")},
                      {QCoreApplication::applicationPid(), QStringLiteral("CtyunClouddeskUniversal.exe")}};
        return true;
    }
};

// Plays the window manager's part on the root window, and owns a window of another process.
class RootWindow
{
public:
    RootWindow()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_activeAtom = atom("_NET_ACTIVE_WINDOW");
    }
    ~RootWindow()
    {
        clearActiveWindow();
        if (m_foreign != XCB_WINDOW_NONE)
            xcb_destroy_window(m_connection, m_foreign);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

    void setActiveWindow(quint32 window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_activeAtom, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        sync();
    }
    void clearActiveWindow()
    {
        xcb_delete_property(m_connection, m_root, m_activeAtom);
        sync();
    }
    // A top-level window whose _NET_WM_PID names another process.
    quint32 foreignWindow()
    {
        if (m_foreign == XCB_WINDOW_NONE) {
            m_foreign = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_foreign, m_root, 0, 0, 50, 50, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            const quint32 otherPid = 1;
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_foreign, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &otherPid);
            xcb_map_window(m_connection, m_foreign);
            sync();
        }
        return m_foreign;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return result;
    }
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_foreign = XCB_WINDOW_NONE;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
};

QByteArrayList readArguments(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList arguments = file.readAll().split('\0');
    arguments.removeLast(); // after the last terminator
    return arguments;
}

} // namespace

class TestAppHelperDesktop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_launcherDir;
    QString m_launchLog;

    // Opens through the fake desktop launcher and returns the arguments it was given.
    template <typename Open> QByteArrayList launched(Open open)
    {
        QFile::remove(m_launchLog);
        open();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_launchLog), 20000); }();
        return readArguments(m_launchLog);
    }

private slots:
    void initTestCase()
    {
        if (!s_ownDesktop)
            QSKIP("the two-screen desktop (Xvfb with a nested Xephyr) could not be started");
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(secondScreen()->geometry(), QRect(800, 0, 640, 480));

        // The desktop's URL launcher, replaced by one that records its arguments.
        QVERIFY(m_launcherDir.isValid());
        m_launchLog = m_launcherDir.filePath(QStringLiteral("launch.log"));
        const QString script = m_launcherDir.filePath(QStringLiteral("xdg-open"));
        QFile launcher(script);
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                           .arg(m_launchLog)
                           .toUtf8());
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_launcherDir.path()) + ':' + qgetenv("PATH"));
    }

    void screenUnderCursor()
    {
        QCursor::setPos(1000, 100);
        QTRY_COMPARE(QCursor::pos(), QPoint(1000, 100));
        QCOMPARE(AppHelper::getCurrentScreen(), secondScreen());

        QCursor::setPos(400, 300);
        QTRY_COMPARE(QCursor::pos(), QPoint(400, 300));
        QCOMPARE(AppHelper::getCurrentScreen(), QGuiApplication::primaryScreen());
    }

    void screenForPoint_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");

        QTest::newRow("primary") << QPoint(400, 300) << "primary";
        QTest::newRow("second") << QPoint(900, 100) << "second";
        QTest::newRow("origin") << QPoint(0, 0) << "primary";
        QTest::newRow("left of primary") << QPoint(-300, 10) << "primary";
        QTest::newRow("above primary") << QPoint(10, -3) << "primary";
        QTest::newRow("beyond the limit") << QPoint(1000001, 10) << "primary";
        QTest::newRow("gap below the second") << QPoint(900, 550) << "none";
        QTest::newRow("at the limit, on no screen") << QPoint(1000000, 10) << "none";
    }

    void screenForPoint()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        QScreen *want = expected == QLatin1String("primary")  ? QGuiApplication::primaryScreen()
                        : expected == QLatin1String("second") ? secondScreen()
                                                              : nullptr;
        QCOMPARE(AppHelper::getCurrentScreen(&point), want);
    }

    void grabScreenUnderCursor()
    {
        // A red window on the second monitor, at 100,100 of that monitor.
        QWidget red;
        red.setWindowFlags(Qt::FramelessWindowHint);
        QPalette palette = red.palette();
        palette.setColor(QPalette::Window, Qt::red);
        red.setPalette(palette);
        red.setAutoFillBackground(true);
        red.setGeometry(900, 100, 100, 80);
        red.show();
        QVERIFY(QTest::qWaitForWindowExposed(&red));

        QCursor::setPos(1000, 300);
        QTRY_COMPARE(QCursor::pos(), QPoint(1000, 300));
        QTRY_COMPARE(AppHelper::grabScreenImage(0, 0, 0, -1, -1).pixelColor(150, 140), QColor(Qt::red));
        const QImage whole = AppHelper::grabScreenImage(0, 0, 0, -1, -1);
        QCOMPARE(whole.size(), QSize(640, 480));
        QVERIFY(whole.pixelColor(50, 50) != QColor(Qt::red));

        const QImage part = AppHelper::grabScreenImage(0, 90, 90, 40, 30);
        QCOMPARE(part.size(), QSize(40, 30));
        QVERIFY(part.pixelColor(5, 5) != QColor(Qt::red));
        QCOMPARE(part.pixelColor(20, 20), QColor(Qt::red));

        QCursor::setPos(400, 300);
        QTRY_COMPARE(QCursor::pos(), QPoint(400, 300));
        QCOMPARE(AppHelper::grabScreenImage(0, 0, 0, -1, -1).size(), QSize(800, 600));
    }

    void windowsOfProcess()
    {
        QWidget first;
        QWidget second;
        first.setGeometry(50, 50, 100, 100);
        second.setGeometry(200, 50, 100, 100);
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(QTest::qWaitForWindowExposed(&second));

        X11DesktopWindows windows;
        const QVector<IDesktopWindows::WindowId> ours =
            windows.topLevelWindowsOf(QCoreApplication::applicationPid());
        QVERIFY(ours.contains(first.winId()));
        QVERIFY(ours.contains(second.winId()));
        RootWindow root;
        QVERIFY(!ours.contains(root.foreignWindow()));
        QVERIFY(windows.topLevelWindowsOf(1).contains(root.foreignWindow()));
    }

    void foregroundWindow()
    {
        QWidget first;
        QWidget second;
        first.setGeometry(50, 50, 100, 100);
        second.setGeometry(200, 50, 100, 100);
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        X11DesktopWindows windows;

        // Without a window manager: the window holding the input focus.
        first.activateWindow();
        QTRY_COMPARE(windows.foregroundWindow(), IDesktopWindows::WindowId(first.winId()));
        second.activateWindow();
        QTRY_COMPARE(windows.foregroundWindow(), IDesktopWindows::WindowId(second.winId()));

        // A window manager's active window wins over the focus.
        RootWindow root;
        root.setActiveWindow(static_cast<quint32>(first.winId()));
        QCOMPARE(windows.foregroundWindow(), IDesktopWindows::WindowId(first.winId()));
    }

    void cloudDesktopInForeground()
    {
        CloudDesktopIsThisProcess table;
        IProcessTable::setInstance(&table);
        QWidget client;
        client.setGeometry(50, 50, 100, 100);
        client.show();
        QVERIFY(QTest::qWaitForWindowExposed(&client));
        RootWindow root;

        KelvarinTest::LogCapture log;
        root.setActiveWindow(root.foreignWindow());
        QVERIFY(!AppHelper::isCTYunForground());
        QVERIFY(log.linesWith(QStringLiteral("天翼云电脑正在运行中")).isEmpty());

        root.setActiveWindow(static_cast<quint32>(client.winId()));
        QVERIFY(AppHelper::isCTYunForground());
        QCOMPARE(log.linesWith(QStringLiteral("天翼云电脑正在运行中 ...")).size(), 1);
        QVERIFY(!log.linesWith(QStringLiteral("vecHWnds.size() = ")).isEmpty());
        IProcessTable::setInstance(nullptr);
    }

    void openLocalPathExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank and semicolon") << "a b;c";
        QTest::newRow("command substitution") << "$(touch pwned)`touch pwned2`";
        QTest::newRow("quotes") << "it's \"quoted\"";
        QTest::newRow("url characters") << "hash#and?query%20";
        QTest::newRow("pipe, ampersand, backslash") << "x|y & z\\w";
        QTest::newRow("non-ASCII") << "录音 ünï";
    }

    void openLocalPathExactly()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const QByteArrayList arguments = launched([&] { AppHelper::openLocalPath(path); });
        QCOMPARE(arguments.size(), 1);
        QCOMPARE(QUrl::fromEncoded(arguments.first()).toLocalFile(), path);
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        QVERIFY(!QFile::exists(QStringLiteral("pwned2")));
    }

    void openSchemeHandsTheUrlOn()
    {
        const QString url = QStringLiteral("kelvarin-probe://open?a=1&b=$(touch pwned)");
        const QByteArrayList arguments =
            launched([&] { QVERIFY(AppHelper::openScheme(QStringLiteral("start ") + url)); });
        QCOMPARE(arguments.size(), 1);
        QCOMPARE(QUrl::fromEncoded(arguments.first()), QUrl(url));
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));

        KelvarinTest::LogCapture log;
        QVERIFY(!AppHelper::openScheme(QStringLiteral("del /q C:\\")));
        QCOMPARE(log.linesWith(QStringLiteral("nothing is opened")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestAppHelperDesktop)
#include "tst_app_apphelper_desktop_x11.moc"
