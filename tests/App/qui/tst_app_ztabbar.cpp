#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "qui/ExTabBar.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/TabButtons.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleOptionTab>

#include <memory>

namespace {

// A device logic that notes the tabs it was asked to paint.
class TabPaintLogic : public IDeviceLogic
{
    Q_OBJECT
public:
    using IDeviceLogic::IDeviceLogic;
    bool drawDeviceTab(int element, const QStyleOption *option, QPainter *, const QWidget *widget) override
    {
        const auto *tab = static_cast<const QStyleOptionTab *>(option);
        painted << QStringLiteral("%1:%2:%3").arg(element).arg(tab->text).arg(widget != nullptr);
        return true;
    }
    QStringList painted;
};

std::unique_ptr<DeviceContext> deviceWithTabButtons(bool enable)
{
    auto context = std::make_unique<DeviceContext>();
    auto product = std::make_shared<ProductInfo>();
    product->enableTabButtons = enable;
    context->setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
    return context;
}

QStringList contextNames(ZTabBar &bar, const QMap<DeviceContext *, QString> &names)
{
    QStringList list;
    for (DeviceContext *c : bar.tabContexts())
        list << (c ? names.value(c) : QStringLiteral("null"));
    return list;
}

} // namespace

// The device tab bar, its page container and the main window's top bar.
class TestZTabBar : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { RunEnv::currentDevice = nullptr; }

    void perTabListsFillUpAndShift()
    {
        ZTabBar bar;
        DeviceContext c, d;
        const QMap<DeviceContext *, QString> names{{&c, "c"}, {&d, "d"}};
        bar.insertTabContext(-1, &c);
        QVERIFY(bar.tabContexts().isEmpty());
        bar.insertTabContext(3, &c);
        QCOMPARE(contextNames(bar, names), (QStringList{"null", "null", "null", "c"}));
        bar.insertTabContext(1, &d);
        QCOMPARE(contextNames(bar, names), (QStringList{"null", "d", "null", "null", "c"}));
        bar.removeTabContext(1);
        QCOMPARE(contextNames(bar, names), (QStringList{"null", "null", "null", "c"}));

        bar.insertTabBarType(2, 1);
        QCOMPARE(bar.tabBarTypes(), (QVector<int>{0, 0, 1}));
        bar.insertTabBarType(0, 1);
        QCOMPARE(bar.tabBarTypes(), (QVector<int>{1, 0, 0, 1}));
        bar.removeTabEntries(0);
        QCOMPARE(bar.tabBarTypes(), (QVector<int>{0, 0, 1}));
        QCOMPARE(contextNames(bar, names), (QStringList{"null", "null", "c"}));
        QCOMPARE(bar.tabBarType(7), 0); // a tab without an entry is of type 0
    }

    void findTabByType_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("found");
        // Types: 0, 1, 1, 0
        QTest::newRow("negative start") << -1 << 1 << -1;
        QTest::newRow("start past the entries") << 4 << 1 << -1;
        QTest::newRow("start matches") << 2 << 1 << 2;
        QTest::newRow("first match otherwise") << 3 << 1 << 1;
        QTest::newRow("start 0 of type 0") << 0 << 0 << 0;
        QTest::newRow("no such type") << 0 << 5 << -1;
    }

    void findTabByType()
    {
        QFETCH(int, start);
        QFETCH(int, type);
        QFETCH(int, found);
        ZTabBar bar;
        for (int t : {0, 1, 1, 0})
            bar.insertTabBarType(bar.tabBarTypes().size(), t);
        QCOMPARE(bar.findTabByType(start, type), found);
    }

    void tabSizes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("tabFactor");
        QTest::addColumn<double>("ui");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("widthWithoutText");
        QTest::addColumn<int>("height");
        QTest::newRow("device tab") << 1 << 1.0 << 1.0 << 1.0 << 150 << 60;
        QTest::newRow("ordinary tab") << 0 << 1.0 << 1.0 << 1.0 << 80 << 60;
        QTest::newRow("ordinary, ui 1.5") << 0 << 1.0 << 1.5 << 1.0 << 120 << 90;
        QTest::newRow("device, ui 1.5 (width ignores ui)") << 1 << 1.0 << 1.5 << 1.0 << 150 << 90;
        QTest::newRow("ordinary, scale 2") << 0 << 1.0 << 1.0 << 2.0 << 40 << 30;
        QTest::newRow("device, tab factor 2") << 1 << 2.0 << 1.0 << 1.0 << 300 << 120;
    }

    void tabSizes()
    {
        QFETCH(int, type);
        QFETCH(double, tabFactor);
        QFETCH(double, ui);
        QFETCH(double, scale);
        QFETCH(int, widthWithoutText);
        QFETCH(int, height);
        ZTabBar bar;
        bar.setTabSizeFactor(tabFactor);
        bar.setUiScaleFactor(ui);
        bar.setScaleFactor(scale);
        bar.insertTab(0, QStringLiteral("Tab text"));
        bar.insertTabBarType(0, type);
        const int text = bar.fontMetrics().horizontalAdvance(QStringLiteral("Tab text"));
        QCOMPARE(bar.tabSizeHint(0), QSize(widthWithoutText + text, height));
    }

    void emptyDeviceTabMeasuresMyDevice()
    {
        ZTabBar bar;
        bar.insertTab(0, QString());
        bar.insertTab(1, QString());
        bar.insertTabBarType(0, 1);
        const int text = bar.fontMetrics().horizontalAdvance(QStringLiteral("我的设备"));
        QCOMPARE(bar.tabSizeHint(0).width(), 150 + text);
        QCOMPARE(bar.tabSizeHint(1).width(), 80);
    }

    void tabButtonStrip()
    {
        TabButtons strip;
        QCOMPARE(strip.objectName(), QStringLiteral("TabButtons"));
        QCOMPARE(strip.minimumWidth(), 100);
        QCOMPARE(strip.maximumWidth(), 100);
        const QList<QPair<ClickableLabel *, ushort>> glyphs{{strip.lbIconBack(), 0xE8D7},
                                                            {strip.lbIconNext(), 0xE8F4},
                                                            {strip.lbIconHome(), 0xEA4E},
                                                            {strip.lbIconFresh(), 0xE8E8},
                                                            {strip.lbIconClose(), 0xEB9D}};
        for (const auto &glyph : glyphs) {
            QCOMPARE(glyph.first->text(), QString(QChar(glyph.second)));
            QCOMPARE(glyph.first->font().family(), QStringLiteral("iconfont"));
            QCOMPARE(glyph.first->font().pointSize(), 12);
        }
        QVERIFY(strip.lbIconClose()->isHidden());
        for (ClickableLabel *label :
             {strip.lbIconBack(), strip.lbIconNext(), strip.lbIconHome(), strip.lbIconFresh()})
            QVERIFY(!label->isHidden());
        strip.setIconFontSize(20);
        QCOMPARE(strip.lbIconHome()->font().pointSize(), 20);
        QCOMPARE(strip.lbIconHome()->text(), QString(QChar(0xEA4E)));

        QSignalSpy back(&strip, &TabButtons::tabBack);
        QSignalSpy next(&strip, &TabButtons::tabNext);
        QSignalSpy home(&strip, &TabButtons::tabHome);
        QSignalSpy fresh(&strip, &TabButtons::tabFresh);
        QSignalSpy close(&strip, &TabButtons::tabClose);
        QTest::mouseClick(strip.lbIconHome(), Qt::LeftButton);
        QCOMPARE(home.count(), 1);
        QCOMPARE(back.count() + next.count() + fresh.count() + close.count(), 0);

        strip.lbIconClose()->show();
        QTest::mouseClick(strip.lbIconClose(), Qt::LeftButton);
        QCOMPARE(close.count(), 1);
        QCOMPARE(home.count(), 1);
    }

    void navigationButtonsFollowTheCurrentTab()
    {
        ZTabBar bar;
        QSignalSpy created(&bar, &ZTabBar::tabButtonsCreated);
        for (int i = 0; i < 4; ++i)
            bar.insertTab(i, QStringLiteral("t%1").arg(i));
        bar.insertTabBarType(0, 1);
        bar.insertTabBarType(3, 2);

        // No device, then a device whose product does not ask for them: no buttons anywhere.
        bar.setCurrentIndex(1);
        QCOMPARE(bar.curMovedTab(), -1);
        auto plain = deviceWithTabButtons(false);
        RunEnv::currentDevice = plain.get();
        bar.setCurrentIndex(2);
        QCOMPARE(bar.curMovedTab(), -1);
        QVERIFY(!bar.tabButton(2, QTabBar::RightSide));
        QVERIFY(!bar.tabButtons());

        // The device tab made current first gets none, and makes no strip.
        auto device = deviceWithTabButtons(true);
        RunEnv::currentDevice = device.get();
        bar.setCurrentIndex(0);
        QCOMPARE(bar.curMovedTab(), 0);
        QVERIFY(!bar.tabButton(0, QTabBar::RightSide));
        QVERIFY(!bar.tabButtons());

        bar.setCurrentIndex(1);
        TabButtons *strip = bar.tabButtons();
        QVERIFY(strip);
        QCOMPARE(strip->parent(), &bar);
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.first().first().value<TabButtons *>(), strip);
        QCOMPARE(bar.curMovedTab(), 1);
        QCOMPARE(bar.tabButton(1, QTabBar::RightSide), strip);
        const int withButtons = bar.tabSizeHint(1).width();

        // A later page tab (any type but 1) reuses the one strip.
        bar.setCurrentIndex(3);
        QCOMPARE(bar.tabButton(3, QTabBar::RightSide), strip);
        QVERIFY(!bar.tabButton(1, QTabBar::RightSide));
        QCOMPARE(bar.tabSizeHint(1).width(), withButtons - strip->sizeHint().width());

        // The device tab takes them off the previous tab and shows none itself.
        bar.setCurrentIndex(0);
        QVERIFY(!bar.tabButton(3, QTabBar::RightSide));
        QVERIFY(!bar.tabButton(0, QTabBar::RightSide));

        bar.setCurrentIndex(2);
        QCOMPARE(bar.tabButton(2, QTabBar::RightSide), strip);
        QCOMPARE(created.count(), 1);
        bar.hideTabButtons();
        QCOMPARE(bar.curMovedTab(), -1);
        QVERIFY(!bar.tabButton(2, QTabBar::RightSide));
        QVERIFY(strip->isHidden());
    }

    void deviceTabsArePaintedByTheirLogic()
    {
        DeviceContext device;
        auto *logic = new TabPaintLogic(&device);
        device.logic = logic;
        DeviceContext withoutLogic;
        ZTabBar bar;
        bar.insertTab(0, QStringLiteral("device"));
        bar.insertTab(1, QStringLiteral("page"));
        bar.insertTab(2, QStringLiteral("bare"));
        bar.insertTabContext(0, &device);
        bar.insertTabContext(1, &device);
        bar.insertTabContext(2, &withoutLogic);
        bar.insertTabBarType(0, 1);
        bar.insertTabBarType(1, 0);
        bar.insertTabBarType(2, 1);
        bar.resize(600, 60);
        bar.grab();
        QCOMPARE(logic->painted, QStringList{QStringLiteral("7:device:1")});
    }

    void droppedFilesAreReportedWithTheirTab()
    {
        ZTabBar bar;
        for (int i = 0; i < 3; ++i)
            bar.insertTab(i, QStringLiteral("tab %1").arg(i));
        bar.resize(bar.sizeHint());
        bar.show();
        QSignalSpy spy(&bar, &ZTabBar::openFileRequest);
        QMimeData data;
        // An address that is no local file is skipped.
        data.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com/c.txt"),
                      QUrl::fromLocalFile("/tmp/b b.txt")});
        const QPoint onTab2 = bar.tabRect(2).center();
        QDragEnterEvent enter(onTab2, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onTab2, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &drop);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0), (QVariantList{"/tmp/a.txt", 2}));
        QCOMPARE(spy.at(1), (QVariantList{"/tmp/b b.txt", 2}));

        QMimeData text;
        text.setText(QStringLiteral("no files"));
        QDragEnterEvent textEnter(onTab2, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        textEnter.setAccepted(false);
        QApplication::sendEvent(&bar, &textEnter);
        QVERIFY(!textEnter.isAccepted());
        QDropEvent textDrop(onTab2, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &textDrop);
        QCOMPARE(spy.count(), 2);
    }

    void tabWidgetOwnsItsBar()
    {
        ZTabWidget widget;
        QVERIFY(widget.zTabBar());
        QCOMPARE(widget.zTabBar()->objectName(), QStringLiteral("ZTabBar"));
        QCOMPARE(widget.zTabBar()->parent(), &widget);
        QVERIFY(widget.zTabBar()->hasMouseTracking());
        QVERIFY(widget.tabBar() != widget.zTabBar());
        QCOMPARE(widget.tabShape(), QTabWidget::Triangular);
    }

    void topBarCornersReplaceEachOther()
    {
        ExTabBar bar;
        auto *first = new QWidget;
        first->setFixedSize(30, 20);
        auto *second = new QWidget;
        second->setFixedSize(50, 20);
        bar.setCornerWidget(first, Qt::TopRightCorner);
        QCOMPARE(first->parent(), &bar);
        bar.setCornerWidget(second, Qt::BottomRightCorner);
        QCOMPARE(bar.cornerWidget(Qt::TopRightCorner), second);
        QVERIFY(first->isHidden());
        QCOMPARE(bar.layout()->indexOf(first), -1);
        QVERIFY(bar.layout()->indexOf(second) >= 0);
        QCOMPARE(bar.cornerWidget(Qt::TopLeftCorner), nullptr);
    }

    void topBarPassesTabSignalsOn()
    {
        ExTabBar bar;
        QSignalSpy changed(&bar, &ExTabBar::currentChanged);
        QSignalSpy clicked(&bar, &ExTabBar::exTabBarClicked);
        auto *tabs = new ZTabBar;
        tabs->addTab(QStringLiteral("a"));
        tabs->addTab(QStringLiteral("b"));
        bar.setTabBar(tabs);
        QCOMPARE(tabs->parent(), &bar);
        tabs->setCurrentIndex(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toInt(), 1);
        emit tabs->tabBarClicked(0);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.last().first().toInt(), 0);

        // A null tab bar takes the old one out of the row and cuts its signals.
        bar.setTabBar(nullptr);
        QVERIFY(tabs->isHidden());
        QCOMPARE(bar.tabBar(), nullptr);
        tabs->setCurrentIndex(0);
        QCOMPARE(changed.count(), 1);
    }

    void emptyTopBarHasNoSize()
    {
        ExTabBar bar;
        QCOMPARE(bar.sizeHint(), QSize(0, 0));
        QVERIFY(bar.addModelButton()->isHidden());
        QCOMPARE(bar.addModelButton()->toolTip(), QStringLiteral("添加您的AI大模型"));
        bar.setAddModelButtonVisible(true);
        QVERIFY(!bar.addModelButton()->isHidden());
    }

    void topBarSizeFromItsParts()
    {
        ExTabBar bar;
        auto *left = new QWidget;
        left->resize(100, 40);
        auto *right = new QWidget;
        right->resize(70, 50);
        auto *top = new QWidget;
        top->resize(300, 20);
        auto *tabs = new ZTabBar;
        tabs->resize(200, 45);
        bar.setCornerWidget(left, Qt::TopLeftCorner);
        bar.setCornerWidget(right, Qt::TopRightCorner);
        bar.setTopWidget(top);
        bar.setTabBar(tabs);
        left->resize(100, 40);
        right->resize(70, 50);
        top->resize(300, 20);
        tabs->resize(200, 45);
        QCOMPARE(bar.sizeHint(), QSize(100 + 70 + 300, 65));
    }
};

KELVARIN_TEST_MAIN(TestZTabBar)
#include "tst_app_ztabbar.moc"
