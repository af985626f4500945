// The floating windows on a desktop of the test's own, bare and under a window manager: shown
// over the program the user types into (peer_editor), none takes the keyboard focus.
#include "FakeMainWindow.h"
#include "FloatingDesktop.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/Configurations.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/FloatBall.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/SubtitleWidget.h"
#include "form/floating/TranslationDialog.h"
#include "form/floating/TypingMicDialog.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

using namespace KelvarinTest;

namespace {

FloatingDesktop &desktop()
{
    static FloatingDesktop own;
    return own;
}

// Before main: the application object connects to the test's own desktop.
const bool s_ownDesktop = desktop().makeCurrent();

// A floating window shown by its owner, and how the owner hides it again.
struct Shown
{
    std::function<QWidget *()> window;
    std::function<void()> show;
    std::function<void()> hide;
};

const QRgb kPeerColour = qRgb(0x20, 0x80, 0xc0);
// The pointer rests at the screen's centre; the spotlight's circle leaves this point out.
const QPoint kPointer(960, 540);
const QPoint kOutsideSpotlight(60, 400);

QRgb onScreen(const QPoint &global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixel(0, 0);
}

bool isPeerColour(QRgb colour)
{
    return qAbs(qRed(colour) - qRed(kPeerColour)) + qAbs(qGreen(colour) - qGreen(kPeerColour)) +
               qAbs(qBlue(colour) - qBlue(kPeerColour)) <=
           12;
}

bool pointerAt(const QPoint &global)
{
    return XDisplayTools::xdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

} // namespace

class TestFloatingFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMainWindow> m_mainWindow;
    std::unique_ptr<DeviceContext> m_device;
    std::unique_ptr<PointerSetting> m_setting;
    FunctionImpl *m_function = nullptr;
    std::unique_ptr<TypeImp> m_typing;
    std::unique_ptr<QWidget> m_own;

    // Shows the window through its owner; the returned show() shows it again the same way.
    Shown show(const QString &name)
    {
        Shown shown = make(name);
        shown.show();
        return shown;
    }

    Shown make(const QString &name)
    {
        const auto invoke = [this](KelvarinActionType type, KelvarinFunctionFlags flags,
                                   const QString &message) {
            m_function->invokeFunction(type, flags, message);
        };
        if (name == QLatin1String("bubble")) {
            m_typing = std::make_unique<TypeImp>(m_device.get());
            return {[this] { return static_cast<QWidget *>(m_typing->dialog()); },
                    [this] { m_typing->startHandle(); }, [this] { m_typing->stopHandle(); }};
        }
        if (name == QLatin1String("tip")) {
            auto *tip = new TypingMicDialog(KA_Typing, false);
            m_own.reset(tip);
            return {[tip] { return tip; }, [tip] { tip->showDialog(); }, [tip] { tip->hideDialog(); }};
        }
        if (name == QLatin1String("popup")) {
            auto *popup = new TranslationDialog(0, m_device.get(), QStringLiteral("getword_tranFromLanguage"),
                                                QStringLiteral("getword_tranToLanguage"));
            m_own.reset(popup);
            popup->move(400, 300);
            return {[popup] { return popup; }, [popup] { popup->show(); }, [popup] { popup->hide(); }};
        }
        if (name == QLatin1String("magnifier") || name == QLatin1String("cursor") ||
            name == QLatin1String("spotlight")) {
            const KelvarinActionType type = name == QLatin1String("magnifier") ? KA_Magnifier
                                            : name == QLatin1String("cursor")  ? KA_DigitalLight
                                                                               : KA_Spotlight;
            const bool overlay = name == QLatin1String("spotlight");
            return {[this, overlay]() -> QWidget * {
                        FullScreenWidget *widget = m_function->fullScreenWidget();
                        return overlay ? static_cast<QWidget *>(widget)
                                       : static_cast<QWidget *>(widget->lens());
                    },
                    [invoke, type] { invoke(type, KF_Start, QString()); },
                    [invoke, type] { invoke(type, KF_Stop, QString()); }};
        }
        if (name == QLatin1String("badge")) {
            return {[this] { return static_cast<QWidget *>(m_function->mouseKeyStatusWidget()); },
                    [this, invoke] {
                        invoke(KA_ShowMouseKeyInfo, KF_Stop, QStringLiteral("1d"));
                        // Shown for the row, not for its two seconds.
                        m_function->statusHideTimer()->stop();
                    },
                    [this] { m_function->mouseKeyStatusWidget()->hide(); }};
        }
        if (name == QLatin1String("volume box")) {
            auto *box = new RecordVolumeDialog;
            m_own.reset(box);
            return {[box] { return box; }, [box] { box->show(); }, [box] { box->hide(); }};
        }
        if (name == QLatin1String("subtitle")) {
            auto *subtitle = new SubtitleWidget;
            m_own.reset(subtitle);
            // The pointer's settings give the bar its dark background.
            subtitle->setContext(m_device.get());
            subtitle->showText(QStringLiteral("words"));
            return {[subtitle] { return subtitle; }, [subtitle] { subtitle->show(); },
                    [subtitle] { subtitle->hide(); }};
        }
        auto *subtitles = new DoubleSubtitleWidget;
        m_own.reset(subtitles);
        subtitles->setContext(m_device.get());
        subtitles->showText(0, QStringLiteral("words"));
        return {[subtitles] { return subtitles; }, [subtitles] { subtitles->show(); },
                [subtitles] { subtitles->hide(); }};
    }

    // A point the window paints, in global coordinates.
    static QPoint paintedPoint(const QString &name, QWidget *window)
    {
        if (name == QLatin1String("popup")) {
            const QWidget *icon = static_cast<TranslationDialog *>(window)->iconButton();
            return icon->mapToGlobal(icon->rect().center());
        }
        if (name == QLatin1String("spotlight"))
            return kOutsideSpotlight;
        return window->mapToGlobal(window->rect().center());
    }

    // Whether the screen shows the window at the point, not the editor.
    static bool seen(const QString &name, const QPoint &point)
    {
        const QRgb colour = onScreen(point);
        // The spotlight darkens the screen outside its circle, with or without a compositor:
        // the peer shows through, darker.
        if (name == QLatin1String("spotlight"))
            return qGray(colour) + 20 < qGray(kPeerColour) && qBlue(colour) >= qBlue(kPeerColour) / 4 &&
                   qBlue(colour) > qRed(colour) + 20;
        return !isPeerColour(colour);
    }

private slots:
    void initTestCase()
    {
        if (!s_ownDesktop)
            QSKIP("the test's own Xvfb could not be started");
        if (!XDisplayTools::available() || !FloatingDesktop::windowManagerAvailable())
            QSKIP("needs xdotool and openbox");
        Configurations::get()->load();
        Configurations::get()->appConfig.noNetworkModel = true;
        DeviceContext::registerMetaTypes();
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
        m_mainWindow = std::make_unique<FakeMainWindow>();
        AppHelper::getInstance()->setMainWindowObject(m_mainWindow.get());
        m_device = std::make_unique<DeviceContext>();
        m_device->deviceType = 1;
        m_setting = std::make_unique<PointerSetting>();
        m_device->setting = m_setting.get();
        m_function = new FunctionImpl(nullptr, m_device.get()); // owned by the context
    }

    void cleanupTestCase()
    {
        m_typing.reset();
        m_own.reset();
        m_device.reset();
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        m_mainWindow.reset();
        NetworkMonitor::setHostLookup(nullptr);
        desktop().setCompositor(false);
        desktop().setWindowManager(false);
    }

    void cleanup()
    {
        m_typing.reset();
        m_own.reset();
    }

    void keyboardStaysWithTheEditor_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("windowManager");
        for (const char *window : {"bubble", "tip", "popup", "magnifier", "cursor", "spotlight", "badge",
                                   "volume box", "subtitle", "double subtitle"}) {
            QTest::addRow("%s, bare", window) << QString::fromLatin1(window) << false;
            QTest::addRow("%s, openbox", window) << QString::fromLatin1(window) << true;
        }
    }

    // Shown over the focused editor, the window leaves the X input focus there and the keys
    // typed next reach the editor.
    void keyboardStaysWithTheEditor()
    {
        QFETCH(QString, window);
        QFETCH(bool, windowManager);
        QVERIFY(desktop().setWindowManager(windowManager));
        PeerEditor editor;
        QVERIFY(editor.start());
        const QString focused = XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")});
        QCOMPARE(focused, editor.windowId());

        const Shown shown = show(window);
        QWidget *widget = shown.window();
        QVERIFY(widget);
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // Qt's idea of the window's place is the X server's: its next resize starts from there.
        QTRY_COMPARE(widget->pos(), desktop().windowPosition(widget->winId()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), focused);
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
        QVERIFY2(editor.waitForTyped(QStringLiteral("abc")), qPrintable(editor.typed()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), focused);
        shown.hide();
    }

    void seenOverTheFullScreenEditor_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("again");
        const struct
        {
            const char *name;
            bool windowManager;
            bool compositor;
        } desktops[] = {
            {"bare", false, false}, {"openbox", true, false}, {"openbox and xcompmgr", true, true}};
        const char *const windows[] = {"spotlight", "badge",           "volume box",
                                       "subtitle",  "double subtitle", "popup"};
        // Grouped by desktop: the managers start and stop once per group.
        for (const auto &desk : desktops) {
            for (const char *window : windows) {
                QTest::addRow("%s, %s", window, desk.name)
                    << QString::fromLatin1(window) << desk.windowManager << desk.compositor << false;
            }
        }
        for (const char *window : windows)
            QTest::addRow("%s, shown again, bare", window)
                << QString::fromLatin1(window) << false << false << true;
    }

    // Shown over the focused full-screen editor, the window is seen where it paints, and the keys
    // typed next still reach the editor. Shown again after the editor was raised, it is seen again.
    void seenOverTheFullScreenEditor()
    {
        QFETCH(QString, window);
        QFETCH(bool, windowManager);
        QFETCH(bool, compositor);
        QFETCH(bool, again);
        if (compositor && !FloatingDesktop::compositorAvailable())
            QSKIP("needs xcompmgr");
        QVERIFY(desktop().setWindowManager(windowManager));
        QVERIFY(desktop().setCompositor(compositor));
        QVERIFY(pointerAt(kPointer));
        PeerEditor editor(QColor(kPeerColour).name());
        QVERIFY(editor.start());
        QTRY_VERIFY(isPeerColour(onScreen(kOutsideSpotlight)));

        const Shown shown = show(window);
        QWidget *widget = shown.window();
        QVERIFY(widget);
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        if (again) {
            QTRY_VERIFY2(seen(window, paintedPoint(window, widget)),
                         qPrintable(QColor(onScreen(paintedPoint(window, widget))).name()));
            shown.hide();
            QVERIFY(desktop().waitUntilWithdrawn(widget->winId()));
            QVERIFY(XDisplayTools::xdotool({QStringLiteral("windowraise"), editor.windowId()}));
            QTRY_VERIFY(isPeerColour(onScreen(paintedPoint(window, widget))));
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(widget));
        }
        const QPoint painted = paintedPoint(window, widget);
        QTRY_VERIFY2(seen(window, painted), qPrintable(QColor(onScreen(painted)).name()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), editor.windowId());
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
        QVERIFY2(editor.waitForTyped(QStringLiteral("abc")), qPrintable(editor.typed()));
        shown.hide();
    }

    void floatBallLeavesTheKeysAndShowsThroughItsCorners_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare") << false;
        QTest::newRow("openbox") << true;
    }

    // Shown as the main window hides, the meeting's ball takes no keys, and its rounded corners
    // show the editor below, also without a compositor.
    void floatBallLeavesTheKeysAndShowsThroughItsCorners()
    {
        QFETCH(bool, windowManager);
        QVERIFY(desktop().setWindowManager(windowManager));
        QVERIFY(desktop().setCompositor(false));
        PeerEditor editor(QColor(kPeerColour).name());
        QVERIFY(editor.start());
        auto *ball = new FloatBall;
        m_own.reset(ball);
        ball->move(500, 500);
        ball->show();
        QVERIFY(QTest::qWaitForWindowExposed(ball));
        QTRY_COMPARE(desktop().windowPosition(ball->winId()), QPoint(500, 500));
        const QPoint middle = ball->mapToGlobal(ball->rect().center());
        QTRY_VERIFY2(!isPeerColour(onScreen(middle)), qPrintable(QColor(onScreen(middle)).name()));
        const QPoint corner = ball->mapToGlobal(QPoint(1, 1));
        QTRY_VERIFY2(isPeerColour(onScreen(corner)), qPrintable(QColor(onScreen(corner)).name()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), editor.windowId());
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
        QVERIFY2(editor.waitForTyped(QStringLiteral("abc")), qPrintable(editor.typed()));
        ball->hide();
    }

    void shownInsideTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("windowManager");
        for (const bool windowManager : {false, true}) {
            for (const char *window : {"badge", "volume box", "subtitle", "double subtitle", "popup"}) {
                QTest::addRow("%s, %s", window, windowManager ? "openbox" : "bare")
                    << QString::fromLatin1(window) << windowManager;
            }
        }
    }

    // Last placed where a larger screen had room (its bottom right), the window shown again by its
    // owner lies wholly inside the screen's available area.
    void shownInsideTheScreen()
    {
        QFETCH(QString, window);
        QFETCH(bool, windowManager);
        QVERIFY(desktop().setWindowManager(windowManager));
        QVERIFY(desktop().setCompositor(false));
        const Shown shown = show(window);
        QWidget *widget = shown.window();
        QVERIFY(widget);
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        shown.hide();
        QVERIFY(desktop().waitUntilWithdrawn(widget->winId()));
        widget->move(3600, 2000);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const auto onServer = [&] {
            return QRect(desktop().windowPosition(widget->winId()), widget->size());
        };
        QTRY_VERIFY2(area.contains(onServer()),
                     qPrintable(QStringLiteral("%1,%2").arg(onServer().x()).arg(onServer().y())));
        QCOMPARE(widget->pos(), onServer().topLeft());
        shown.hide();
    }
};

KELVARIN_TEST_MAIN(TestFloatingFocus)
#include "tst_app_floating_focus_x11.moc"
