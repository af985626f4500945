// The see-through parts of the floating windows on a desktop of the test's own, bare, under a
// window manager and a compositor: a click where a window draws nothing reaches the program below
// (peer_editor), and the screen shows that program there, not black. The popup stands where it
// is put, and opens inside the screen.
#include "FloatingDesktop.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/Configurations.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/CustomLabel.h"
#include "form/floating/TranslationDialog.h"
#include "form/floating/TypingTextWidget.h"
#include "qui/control/ClickableLabel.h"
#include "util/NetworkMonitor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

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

const QRgb kPeerColour = qRgb(0x20, 0x80, 0xc0);
// Far from every window the rows show: a click here reaches the peer.
const QPoint kMarker(100, 100);
const QPoint kPopupAt(400, 300);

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

QString colourText(QRgb colour)
{
    return QColor(colour).name();
}

bool click(const QPoint &global)
{
    return XDisplayTools::xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                                   QString::number(global.y()), QStringLiteral("click"),
                                   QStringLiteral("1")});
}

QString pressText(const QPoint &global)
{
    return QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TestFloatingShapes : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    std::unique_ptr<PointerSetting> m_setting;
    std::unique_ptr<QWidget> m_window;

    // Waits until the editor got as many presses as given; true when they are these, in order.
    static bool pressesAre(PeerEditor &editor, const QStringList &presses)
    {
        QTest::qWaitFor([&] { return editor.presses().size() >= presses.size(); }, 10000);
        return editor.presses() == presses;
    }

private slots:
    void initTestCase()
    {
        if (!s_ownDesktop)
            QSKIP("the test's own Xvfb could not be started");
        if (!XDisplayTools::available() || !FloatingDesktop::windowManagerAvailable() ||
            !FloatingDesktop::compositorAvailable())
            QSKIP("needs xdotool, openbox and xcompmgr");
        Configurations::get()->load();
        Configurations::get()->appConfig.noNetworkModel = true;
        // An opened popup finds no network and sends nothing.
        NetworkMonitor::setHostLookup([](const QString &) { return false; });
        RunEnv::screenRect = QRect(0, 0, 1920, 1080);
        RunEnv::scalePercent = 100;
        m_device = std::make_unique<DeviceContext>();
        m_setting = std::make_unique<PointerSetting>();
        m_device->setting = m_setting.get();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_device.reset();
        NetworkMonitor::setHostLookup(nullptr);
        desktop().setCompositor(false);
        desktop().setWindowManager(false);
    }

    void cleanup()
    {
        m_window.reset();
        RunEnv::scalePercent = 100;
    }

    void clicksPassWhereNothingIsDrawn_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("compositor");
        // Grouped by desktop: the managers start and stop once per group.
        const struct
        {
            const char *name;
            bool windowManager;
            bool compositor;
        } desktops[] = {{"bare", false, false},
                        {"openbox", true, false},
                        {"xcompmgr", false, true},
                        {"openbox and xcompmgr", true, true}};
        for (const auto &desk : desktops) {
            for (const char *window :
                 {"bubble", "bubble with text", "popup", "popup after a screen row change"}) {
                QTest::addRow("%s, %s", window, desk.name)
                    << QString::fromLatin1(window) << desk.windowManager << desk.compositor;
            }
        }
    }

    // Over the editor, the window shows the editor where it draws nothing and passes the clicks
    // there on; where it draws, it shows itself and takes the clicks. An opened popup covers and
    // takes what its icon left.
    void clicksPassWhereNothingIsDrawn()
    {
        QFETCH(QString, window);
        QFETCH(bool, windowManager);
        QFETCH(bool, compositor);
        QVERIFY(desktop().setWindowManager(windowManager));
        QVERIFY(desktop().setCompositor(compositor));
        // Under openbox a focused full-screen window stands above the windows kept above others;
        // a maximized one does not.
        PeerEditor editor(QColor(kPeerColour).name(), PeerEditor::Screen::Covering);
        QVERIFY(editor.start());

        QWidget *shown = nullptr;
        QPoint drawn;
        QPoint undrawn;
        TranslationDialog *popup = nullptr;
        if (window.startsWith(QLatin1String("bubble"))) {
            auto *bubble = new TypingTextWidget(7, QStringLiteral("中文"));
            m_window.reset(bubble);
            bubble->start();
            QVERIFY(QTest::qWaitForWindowExposed(bubble));
            drawn = centreOf(bubble->modeLabel());
            if (window.endsWith(QLatin1String("text"))) {
                bubble->updateText(QStringLiteral("words"));
                QTRY_VERIFY(bubble->textLine()->isVisible() &&
                            bubble->textLine()->geometry().bottom() < bubble->modeLabel()->geometry().top());
                drawn = centreOf(bubble->textLine());
            }
            undrawn = bubble->mapToGlobal(QPoint(bubble->width() / 2, 10));
            shown = bubble;
        } else {
            popup = new TranslationDialog(0, m_device.get(), QStringLiteral("getword_tranFromLanguage"),
                                          QStringLiteral("getword_tranToLanguage"));
            m_window.reset(popup);
            popup->move(kPopupAt);
            popup->show();
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            if (window.endsWith(QLatin1String("change"))) {
                popup->hide();
                QVERIFY(desktop().waitUntilWithdrawn(popup->winId()));
                RunEnv::scalePercent = 150;
                popup->show();
                QVERIFY(QTest::qWaitForWindowExposed(popup));
            }
            QVERIFY(popup->isDialogHidden());
            QCOMPARE(popup->size(), popup->iconButton()->size());
            // It stands where it was put, and Qt knows it (from which the opened popup grows).
            // Qt learns the place from the window manager's configure event, which the display
            // may show moved before the test's own connection has read that event.
            QTRY_COMPARE(desktop().windowPosition(popup->winId()), kPopupAt);
            QTRY_COMPARE(popup->pos(), kPopupAt);
            drawn = kPopupAt + popup->iconButton()->mapTo(popup, popup->iconButton()->rect().center());
            undrawn = kPopupAt + QPoint(300, 200);
            shown = popup;
        }
        QVERIFY(!QRect(shown->mapToGlobal(QPoint()), shown->size()).contains(kMarker));
        QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), editor.windowId());

        QTRY_VERIFY2(isPeerColour(onScreen(undrawn)), qPrintable(colourText(onScreen(undrawn))));
        QTRY_VERIFY2(!isPeerColour(onScreen(drawn)), qPrintable(colourText(onScreen(drawn))));
        const auto presses = [&editor] { return editor.presses().join(QLatin1String(", ")); };
        QVERIFY(click(undrawn));
        QVERIFY2(pressesAre(editor, {pressText(undrawn)}), qPrintable(presses()));
        QVERIFY(click(drawn));
        QVERIFY(click(kMarker));
        QVERIFY2(pressesAre(editor, {pressText(undrawn), pressText(kMarker)}), qPrintable(presses()));
        if (!popup)
            return;

        // The icon took the click: the popup opened over what was see-through.
        QTRY_VERIFY(!popup->isDialogHidden());
        QVERIFY(QRect(kPopupAt, popup->size()).contains(undrawn));
        QCOMPARE(popup->pos(), kPopupAt);
        QTRY_COMPARE(desktop().windowPosition(popup->winId()), kPopupAt);
        QTRY_VERIFY2(!isPeerColour(onScreen(undrawn)), qPrintable(colourText(onScreen(undrawn))));
        QVERIFY(click(undrawn));
        QVERIFY(click(kMarker));
        QVERIFY2(pressesAre(editor, {pressText(undrawn), pressText(kMarker), pressText(kMarker)}),
                 qPrintable(presses()));
    }

    void openedPopupStaysOnScreen_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare") << false;
        QTest::newRow("openbox") << true;
    }

    // Put near the screen's corner, the popup opens as far into the corner as the screen allows.
    void openedPopupStaysOnScreen()
    {
        QFETCH(bool, windowManager);
        QVERIFY(desktop().setWindowManager(windowManager));
        QVERIFY(desktop().setCompositor(false));
        PeerEditor editor(QColor(kPeerColour).name(), PeerEditor::Screen::Covering);
        QVERIFY(editor.start());
        auto *popup = new TranslationDialog(0, m_device.get(), QStringLiteral("getword_tranFromLanguage"),
                                            QStringLiteral("getword_tranToLanguage"));
        m_window.reset(popup);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint corner = room.bottomRight() - QPoint(80, 80);
        popup->move(corner);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTRY_COMPARE(desktop().windowPosition(popup->winId()), corner);

        QVERIFY(click(corner + popup->iconButton()->mapTo(popup, popup->iconButton()->rect().center())));
        QTRY_VERIFY(!popup->isDialogHidden());
        const auto opened = [popup] {
            return QRect(desktop().windowPosition(popup->winId()), popup->size());
        };
        QTRY_VERIFY2(room.contains(opened()) && opened().right() >= room.right() - 1 &&
                         opened().bottom() >= room.bottom() - 1,
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(opened().x())
                                    .arg(opened().y())
                                    .arg(opened().width())
                                    .arg(opened().height())));
        QCOMPARE(popup->pos(), opened().topLeft());
    }
};

KELVARIN_TEST_MAIN(TestFloatingShapes)
#include "tst_app_floating_shapes_x11.moc"
