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
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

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
    QWidget *window = nullptr;
    std::function<void()> hide;
};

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

    Shown show(const QString &name)
    {
        const auto invoke = [this](KelvarinActionType type, KelvarinFunctionFlags flags,
                                   const QString &message) {
            m_function->invokeFunction(type, flags, message);
        };
        if (name == QLatin1String("bubble")) {
            m_typing = std::make_unique<TypeImp>(m_device.get());
            m_typing->startHandle();
            return {m_typing->dialog(), [this] { m_typing->stopHandle(); }};
        }
        if (name == QLatin1String("tip")) {
            auto *tip = new TypingMicDialog(KA_Typing, false);
            m_own.reset(tip);
            tip->showDialog();
            return {tip, [tip] { tip->hideDialog(); }};
        }
        if (name == QLatin1String("popup")) {
            auto *popup = new TranslationDialog(0, m_device.get(), QStringLiteral("getword_tranFromLanguage"),
                                                QStringLiteral("getword_tranToLanguage"));
            m_own.reset(popup);
            popup->show();
            return {popup, [popup] { popup->hide(); }};
        }
        if (name == QLatin1String("magnifier") || name == QLatin1String("cursor") ||
            name == QLatin1String("spotlight")) {
            const KelvarinActionType type = name == QLatin1String("magnifier") ? KA_Magnifier
                                            : name == QLatin1String("cursor")  ? KA_DigitalLight
                                                                               : KA_Spotlight;
            invoke(type, KF_Start, QString());
            FullScreenWidget *overlay = m_function->fullScreenWidget();
            QWidget *shown = name == QLatin1String("spotlight") ? static_cast<QWidget *>(overlay)
                                                                : static_cast<QWidget *>(overlay->lens());
            return {shown, [invoke, type] { invoke(type, KF_Stop, QString()); }};
        }
        if (name == QLatin1String("badge")) {
            invoke(KA_ShowMouseKeyInfo, KF_Stop, QStringLiteral("1d"));
            MouseKeyStatusWidget *badge = m_function->mouseKeyStatusWidget();
            return {badge, [badge] { badge->hide(); }};
        }
        if (name == QLatin1String("volume box")) {
            auto *box = new RecordVolumeDialog;
            m_own.reset(box);
            box->show();
            return {box, [box] { box->hide(); }};
        }
        if (name == QLatin1String("subtitle")) {
            auto *subtitle = new SubtitleWidget;
            m_own.reset(subtitle);
            subtitle->showText(QStringLiteral("words"));
            subtitle->show();
            return {subtitle, [subtitle] { subtitle->hide(); }};
        }
        auto *subtitles = new DoubleSubtitleWidget;
        m_own.reset(subtitles);
        subtitles->showText(0, QStringLiteral("words"));
        subtitles->show();
        return {subtitles, [subtitles] { subtitles->hide(); }};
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
        QVERIFY(shown.window);
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        // Qt's idea of the window's place is the X server's: its next resize starts from there.
        QTRY_COMPARE(shown.window->pos(), desktop().windowPosition(shown.window->winId()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), focused);
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
        QVERIFY2(editor.waitForTyped(QStringLiteral("abc")), qPrintable(editor.typed()));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), focused);
        shown.hide();
    }
};

KELVARIN_TEST_MAIN(TestFloatingFocus)
#include "tst_app_floating_focus_x11.moc"
