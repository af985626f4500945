#include "FakeMainWindow.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"

#include <QPushButton>
#include <QScreen>
#include <QToolTip>

using namespace KelvarinTest;

namespace {

// What a widget received of the mouse: type, global position, button, buttons, modifiers.
struct MouseRecord
{
    QEvent::Type type;
    QPoint global;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const MouseRecord &o) const
    {
        return type == o.type && global == o.global && button == o.button && buttons == o.buttons &&
               modifiers == o.modifiers;
    }
};

class MouseRecorder : public QObject
{
public:
    explicit MouseRecorder(QObject *watched) : m_watched(watched) { watched->installEventFilter(this); }
    QList<MouseRecord> records;
    QList<MouseRecord> of(QEvent::Type type) const
    {
        QList<MouseRecord> list;
        for (const MouseRecord &r : records)
            if (r.type == type)
                list << r;
        return list;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watched &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            records << MouseRecord{event->type(), mouse->globalPos(), mouse->button(), mouse->buttons(),
                                   mouse->modifiers()};
        }
        return false;
    }

private:
    QObject *m_watched;
};

bool pointerTo(const QPoint &global)
{
    if (QCursor::pos() == global)
        return true;
    return XDisplayTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                   QString::number(global.x()), QString::number(global.y())});
}

} // namespace

// The main window's top bar on the display, inside a main window.
class TestExTabBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMainWindow> m_window;
    ExTabBar *m_bar = nullptr;
    ZTabBar *m_tabs = nullptr;

    // A point of the top bar itself, right of the tabs.
    QPoint barPoint() const { return m_bar->mapToGlobal(QPoint(m_bar->width() - 60, m_bar->height() / 2)); }

private slots:
    void init()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        m_window = std::make_unique<FakeMainWindow>();
        // As the program's main window: moves without a button reach it.
        m_window->setMouseTracking(true);
        m_bar = new ExTabBar;
        m_tabs = new ZTabBar;
        m_tabs->addTab(QStringLiteral("first"));
        m_tabs->addTab(QStringLiteral("second"));
        m_bar->setTabBar(m_tabs);
        m_window->setCentralWidget(m_bar);
        m_window->setGeometry(100, 100, 640, 120);
        QVERIFY(XDisplayTools::showAndFocus(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void addButtonFaceAndTooltip()
    {
        QPushButton *add = m_bar->addModelButton();
        QCOMPARE(add->text(), QString(QChar(0xE93D)));
        QCOMPARE(add->font().pixelSize(), 36);
        QVERIFY(add->isHidden());
        m_bar->setAddModelButtonVisible(true);
        QTRY_VERIFY(add->isVisible());
        QVERIFY(!QToolTip::isVisible());
        // The tooltip is up when the enter event has been handled, without the hover delay.
        QEnterEvent enter(QPointF(2, 2), QPointF(add->mapTo(m_window.get(), QPoint(2, 2))),
                          QPointF(add->mapToGlobal(QPoint(2, 2))));
        QApplication::sendEvent(add, &enter);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("添加您的AI大模型"));
        QToolTip::hideText();
    }

    void pressesAndMovesReachTheWindow()
    {
        MouseRecorder atWindow(m_window.get());
        MouseRecorder atTabs(m_tabs);
        MouseRecorder atBar(m_bar);
        const QPoint onTab = m_tabs->mapToGlobal(m_tabs->tabRect(1).center());
        QVERIFY(pointerTo(onTab));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QVERIFY(XDisplayTools::xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
        QTRY_COMPARE(atTabs.of(QEvent::MouseButtonPress).size(), 1);
        QTRY_COMPARE(atWindow.of(QEvent::MouseButtonPress).size(), 1);
        const MouseRecord press = atWindow.of(QEvent::MouseButtonPress).first();
        QCOMPARE(press, atTabs.of(QEvent::MouseButtonPress).first());
        QCOMPARE(press.global, onTab);
        QCOMPARE(press.button, Qt::LeftButton);
        QCOMPARE(press.modifiers, Qt::ShiftModifier);
        QCOMPARE(m_tabs->currentIndex(), 1);

        atWindow.records.clear();
        atBar.records.clear();
        const QPoint overBar = barPoint();
        QVERIFY(pointerTo(overBar));
        QTRY_VERIFY(!atBar.of(QEvent::MouseMove).isEmpty());
        QTRY_VERIFY(!atWindow.of(QEvent::MouseMove).isEmpty());
        const MouseRecord move = atWindow.of(QEvent::MouseMove).last();
        QCOMPARE(move, atBar.of(QEvent::MouseMove).last());
        QCOMPARE(move.global, overBar);
        QCOMPARE(move.buttons, Qt::NoButton);
    }

    void doubleClickMaximisesAndRestores()
    {
        const QRect normal = m_window->geometry();
        QScreen *screen = QGuiApplication::screenAt(normal.center());
        QVERIFY(screen);
        QVERIFY(pointerTo(barPoint()));
        QVERIFY(
            XDisplayTools::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QTRY_COMPARE(m_window->geometry(), screen->availableGeometry());
        QTRY_COMPARE(m_bar->width(), m_window->centralWidget()->width());
        QTRY_VERIFY(m_bar->width() > normal.width());

        QVERIFY(pointerTo(barPoint()));
        QVERIFY(
            XDisplayTools::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QTRY_COMPARE(m_window->geometry(), normal);
    }
};

KELVARIN_TEST_MAIN(TestExTabBar)
#include "tst_app_extabbar_x11.moc"
