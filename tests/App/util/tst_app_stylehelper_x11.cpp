#include "TestMain.h"
#include "util/StyleHelper.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The X screen's logical DPI is 144 (scale 1.5); set before the application object exists.
const bool s_dpi = qputenv("QT_FONT_DPI", "144");

// A style that spaces widgets by their pair, as most desktop styles do: layouts it serves
// report -1 (the style's default) for an unset spacing.
class PairSpacingStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return -1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// Layout margins and spacings scaled by the screen's logical DPI.
class TestStyleHelper : public QObject
{
    Q_OBJECT
private slots:
    void marginsAndSpacingsAt144Dpi()
    {
        QVERIFY(s_dpi);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(int(screen->logicalDotsPerInchX()), 144);

        PairSpacingStyle style;
        QWidget root;
        root.setStyle(&style);
        auto *outer = new QVBoxLayout(&root);
        outer->setContentsMargins(9, 9, 9, 9);
        outer->setSpacing(-1);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        outer->addLayout(grid);
        auto *inner = new QWidget(&root);
        outer->addWidget(inner);
        auto *form = new QFormLayout(inner);
        form->setContentsMargins(2, 3, 4, 5);
        form->setHorizontalSpacing(10);
        form->setVerticalSpacing(7);

        StyleHelper::scaleLayouts(screen, &root);
        QCOMPARE(StyleHelper::logicalDpi(), 144);
        QCOMPARE(StyleHelper::scale(), 1.5);
        QCOMPARE(StyleHelper::screenWidth(), screen->geometry().width());
        QCOMPARE(outer->contentsMargins(), QMargins(13, 13, 13, 13));
        QCOMPARE(outer->spacing(), -1);
        QCOMPARE(grid->horizontalSpacing(), 9);
        QCOMPARE(grid->verticalSpacing(), 6);
        QCOMPARE(form->contentsMargins(), QMargins(3, 4, 6, 7));
        QCOMPARE(form->horizontalSpacing(), 15);
        QCOMPARE(form->verticalSpacing(), 10);

        // Each call scales again.
        StyleHelper::scaleLayouts(screen, &root);
        QCOMPARE(outer->contentsMargins(), QMargins(19, 19, 19, 19));
        QCOMPARE(grid->horizontalSpacing(), 13);

        // A tree without layouts only takes the screen's values.
        QWidget bare;
        StyleHelper::scaleLayouts(screen, &bare);
        QCOMPARE(StyleHelper::logicalDpi(), 144);
    }

    // Under the default style an unset spacing reads as the style's value: it stays unset, and
    // each layout is scaled once, from its own value, however deep it is nested.
    void unsetSpacingsStayUnsetUnderTheDefaultStyle()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QWidget root;
        const int fromStyle = root.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &root);
        QVERIFY2(fromStyle > 0, "the default style states a layout spacing");
        auto *outer = new QVBoxLayout(&root);
        auto *middle = new QVBoxLayout;
        outer->addLayout(middle);
        auto *inner = new QVBoxLayout;
        middle->addLayout(inner);
        auto *stated = new QVBoxLayout;
        stated->setSpacing(4);
        middle->addLayout(stated);
        auto *sameAsParent = new QVBoxLayout;
        sameAsParent->setSpacing(fromStyle);
        middle->addLayout(sameAsParent);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        outer->addLayout(grid);

        StyleHelper::scaleLayouts(screen, &root);
        QCOMPARE(outer->spacing(), fromStyle);
        QCOMPARE(middle->spacing(), fromStyle);
        QCOMPARE(inner->spacing(), fromStyle);
        QCOMPARE(stated->spacing(), 6);
        QCOMPARE(sameAsParent->spacing(), int(fromStyle * 1.5));
        QCOMPARE(grid->horizontalSpacing(), 9);
        QCOMPARE(grid->verticalSpacing(), fromStyle);

        // Still unset: they follow a spacing given to the outer layout later.
        outer->setSpacing(20);
        QCOMPARE(middle->spacing(), 20);
        QCOMPARE(inner->spacing(), 20);
        QCOMPARE(grid->verticalSpacing(), 20);
        QCOMPARE(stated->spacing(), 6);
    }
};

KELVARIN_TEST_MAIN(TestStyleHelper)
#include "tst_app_stylehelper_x11.moc"
