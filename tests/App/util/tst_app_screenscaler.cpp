#include "RunEnv.h"
#include "TestMain.h"
#include "util/ScreenScaler.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// A widget tree of an outer widget with a layout, a child and a grandchild.
struct Tree
{
    QWidget root;
    QWidget *child;
    QWidget *grandchild;
    QHBoxLayout *layout;

    Tree()
    {
        root.resize(400, 300);
        layout = new QHBoxLayout(&root);
        layout->setSpacing(4);
        layout->setContentsMargins(10, 6, 10, 6);
        child = new QWidget(&root);
        child->setObjectName(QStringLiteral("child"));
        layout->addWidget(child);
        grandchild = new QWidget(child);
        grandchild->setObjectName(QStringLiteral("grandchild"));
        child->resize(200, 100);
        grandchild->resize(80, 40);
    }
};

} // namespace

// The screen scale factor lookup and the rescaling of widget trees from their original sizes.
class TestScreenScaler : public QObject
{
    Q_OBJECT

    ScreenScaler *scaler() { return ScreenScaler::instance(); }

private slots:
    void cleanup()
    {
        RunEnv::screenRect = QRect();
        RunEnv::scalePercent = 100;
    }

    void keysOfTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("key");
        QTest::newRow("1920x1040 at 150") << QRect(0, 0, 1920, 1040) << 150 << "1920x1080x150";
        QTest::newRow("1920x1040 at 200, clamped") << QRect(0, 0, 1920, 1040) << 200 << "1920x1080x175";
        QTest::newRow("2560x1392 at 125") << QRect(0, 0, 2560, 1392) << 125 << "2560x1440x125";
        QTest::newRow("2560x1552 at 250") << QRect(0, 0, 2560, 1552) << 250 << "2560x1600x250";
        QTest::newRow("2736x1776 at 100, raised") << QRect(0, 0, 2736, 1776) << 100 << "2736x1824x125";
        QTest::newRow("3840x2088 at 400") << QRect(0, 0, 3840, 2088) << 400 << "3840x2160x350";
        QTest::newRow("second screen 2560 wide") << QRect(1920, 0, 2560, 1392) << 150 << "2560x1440x150";
        QTest::newRow("no screen state") << QRect() << 100 << "1920x1080x100";
    }

    void keysOfTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(int, percent);
        QFETCH(QString, key);
        RunEnv::screenRect = available;
        RunEnv::scalePercent = percent;
        const ScreenScaler::ResolutionTable table{
            {QStringLiteral("1920x1080"), {{150.0, {1.25, 14}}, {175.0, {1.5, 16}}}}};
        QCOMPARE(ScreenScaler::findUISizeFactorValue(table).key, key);
    }

    void valuesOfTheTable()
    {
        RunEnv::screenRect = QRect(0, 0, 1920, 1040);
        RunEnv::scalePercent = 150;
        const ScreenScaler::ResolutionTable table{{QStringLiteral("1920x1080"), {{150.0, {1.25, 14}}}},
                                                  {QStringLiteral("2560x1440"), {{137.5, {2.0, 20}}}}};
        QCOMPARE(ScreenScaler::findUISizeFactorValue(table).value, qMakePair(1.25, 14.0));
        RunEnv::scalePercent = 125; // the resolution is there, the percent is not
        QCOMPARE(ScreenScaler::findUISizeFactorValue(table).value, qMakePair(1.0, -1.0));
        RunEnv::screenRect = QRect(0, 0, 3840, 2088); // the resolution is missing
        QCOMPARE(ScreenScaler::findUISizeFactorValue(table).value, qMakePair(1.0, -1.0));
        QCOMPARE(ScreenScaler::findUISizeFactorValue({}).value, qMakePair(1.0, -1.0));
        RunEnv::scalePercent = 100;
        QCOMPARE(scaler()->getScaleFactor(), 1.0);
        scaler()->updateScaleFactor();
        QCOMPARE(scaler()->getScaleFactor(), 1.0);
    }

    // Rows of step entries land on the scaling steps in order; 275 % is not a step.
    void tableOfSteps()
    {
        const ScreenScaler::ResolutionTable table =
            ScreenScaler::tableOfSteps({{QStringLiteral("1920x1080"), {{1.0, -1}, {1.1, 12}}},
                                        {QStringLiteral("3840x2160"),
                                         {{2.0, 20},
                                          {2.0, 20},
                                          {2.0, 20},
                                          {2.0, 20},
                                          {2.0, 20},
                                          {2.0, 20},
                                          {2.1, 19},
                                          {2.2, 18},
                                          {2.3, 17}}}});
        QCOMPARE(table.value(QStringLiteral("1920x1080")).keys(), (QList<double>{100, 125}));
        QCOMPARE(table.value(QStringLiteral("1920x1080")).value(125), qMakePair(1.1, 12.0));
        const auto uhd = table.value(QStringLiteral("3840x2160"));
        QCOMPARE(uhd.keys(), (QList<double>{100, 125, 150, 175, 200, 225, 250, 300, 350}));
        QCOMPARE(uhd.value(250), qMakePair(2.1, 19.0));
        QCOMPARE(uhd.value(300), qMakePair(2.2, 18.0));
        QCOMPARE(uhd.value(350), qMakePair(2.3, 17.0));
    }

    void sizesFromTheOriginals_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("result");
        const QSize none(0, 0);
        const QSize unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QTest::newRow("by 1.25") << QSize(400, 300) << 1.25 << none << unbounded << QSize(500, 375);
        QTest::newRow("under a maximum width")
            << QSize(400, 300) << 1.25 << none << QSize(450, QWIDGETSIZE_MAX) << QSize(450, 375);
        QTest::newRow("over a minimum height")
            << QSize(400, 300) << 1.25 << QSize(0, 400) << unbounded << QSize(500, 400);
        QTest::newRow("truncated") << QSize(333, 100) << 1.5 << none << unbounded << QSize(499, 150);
    }

    void sizesFromTheOriginals()
    {
        QFETCH(QSize, original);
        QFETCH(double, factor);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QSize, result);
        QWidget outer;
        auto *widget = new QWidget(&outer);
        widget->resize(original);
        scaler()->saveOriginalSizes(&outer);
        widget->setMinimumSize(minimum);
        widget->setMaximumSize(maximum);
        scaler()->scaleWidgetTree(&outer, float(factor), float(factor), 12, false, QString());
        QCOMPARE(widget->size(), result);
        // Sizes start from the originals each time.
        scaler()->scaleWidgetTree(&outer, float(factor), float(factor), 12, false, QString());
        QCOMPARE(widget->size(), result);
    }

    void fixedDescendantsAndTheNoMaximum()
    {
        QWidget outer;
        auto *fixed = new QWidget(&outer);
        fixed->setFixedSize(40, 20);
        auto *free = new QWidget(&outer);
        free->resize(50, 50);
        scaler()->scaleWidgetTree(&outer, 1.5f, 1.5f, 12, false, QString());
        QCOMPARE(fixed->size(), QSize(60, 30));
        QCOMPARE(fixed->minimumSize(), QSize(60, 30));
        QCOMPARE(free->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        QWidget other;
        auto *kept = new QWidget(&other);
        kept->setFixedSize(40, 20);
        scaler()->scaleWidgetTree(&other, 1.5f, 1.5f, 12, true, QString());
        QCOMPARE(kept->size(), QSize(40, 20));
    }

    void fonts()
    {
        QWidget outer;
        auto *plain = new QWidget(&outer);
        auto *text = new QWidget(&outer);
        text->setObjectName(QStringLiteral("teText"));
        auto *translation = new QWidget(&outer);
        translation->setObjectName(QStringLiteral("teTranslation"));
        scaler()->scaleWidgetTree(&outer, 1.0f, 1.0f, 12, false, QString());
        QCOMPARE(outer.font().pointSize(), 12);
        QCOMPARE(plain->font().pointSize(), 12);
        QCOMPARE(text->font().pointSize(), 10);
        QCOMPARE(translation->font().pointSize(), 10);

        // -1 scales each font from its current value, once per call also where fonts are inherited.
        QWidget scaled;
        QFont font = scaled.font();
        font.setPointSizeF(10);
        scaled.setFont(font);
        auto *inner = new QWidget(&scaled);
        scaler()->scaleWidgetTree(&scaled, 1.0f, 1.5f, -1, false, QString());
        QCOMPARE(scaled.font().pointSizeF(), 15.0);
        QCOMPARE(inner->font().pointSizeF(), 15.0);
        scaler()->scaleWidgetTree(&scaled, 1.0f, 1.5f, -1, false, QString());
        QCOMPARE(scaled.font().pointSizeF(), 22.5);
        QCOMPARE(inner->font().pointSizeF(), 22.5);
    }

    void iconsAndPictures()
    {
        QWidget outer;
        auto *button = new QPushButton(&outer);
        QPixmap square(32, 32);
        square.fill(Qt::red);
        button->setIcon(QIcon(square));
        button->setIconSize(QSize(32, 32));
        button->setMaximumSize(40, 30);
        button->resize(40, 30);
        auto *roomy = new QPushButton(&outer);
        roomy->setIcon(QIcon(square));
        roomy->setIconSize(QSize(16, 16));
        roomy->resize(100, 100);
        auto *label = new QLabel(&outer);
        label->resize(100, 100);
        label->setPixmap(QPixmap(40, 20));
        auto *small = new QLabel(&outer);
        small->setMaximumSize(30, 30);
        small->resize(30, 30);
        small->setPixmap(QPixmap(40, 40));
        scaler()->scaleWidgetTree(&outer, 1.25f, 1.25f, 12, false, QString());
        QCOMPARE(button->size(), QSize(40, 30));
        QCOMPARE(button->iconSize(), QSize(30, 20));
        QCOMPARE(roomy->iconSize(), QSize(20, 20));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(50, 25));
        QCOMPARE(small->pixmap(Qt::ReturnByValue).size(), QSize(30, 30));
    }

    void skippedNames()
    {
        Tree named;
        named.root.setObjectName(QStringLiteral("root"));
        scaler()->scaleWidgetTree(&named.root, 2.0f, 2.0f, 12, false, QStringLiteral("child,,lbLogo"));
        QCOMPARE(named.root.size(), QSize(800, 600));
        QCOMPARE(named.child->size(), QSize(200, 100));
        QCOMPARE(named.grandchild->size(), QSize(80, 40)); // below a skipped name

        // An ancestor without a name skips nothing.
        Tree unnamed;
        auto *bare = new QWidget(unnamed.grandchild);
        bare->resize(10, 10);
        auto *below = new QWidget(bare);
        below->resize(10, 10);
        scaler()->scaleWidgetTree(&unnamed.root, 2.0f, 2.0f, 12, false, QStringLiteral("lbLogo"));
        QCOMPARE(unnamed.grandchild->size(), QSize(160, 80));
        QCOMPARE(below->size(), QSize(20, 20));
    }

    void scaleWidgetFromTheOriginals()
    {
        Tree tree;
        tree.child->setMinimumSize(20, 10);
        auto *spacer = new QSpacerItem(10, 8, QSizePolicy::Expanding, QSizePolicy::Expanding);
        tree.layout->addItem(spacer);
        scaler()->scaleWidget(&tree.root, 2.0);
        QCOMPARE(tree.root.size(), QSize(800, 600));
        QCOMPARE(tree.child->minimumSize(), QSize(40, 20));
        QCOMPARE(tree.child->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(tree.layout->spacing(), 8);
        QCOMPARE(tree.layout->contentsMargins(), QMargins(20, 12, 20, 12));
        QCOMPARE(spacer->sizeHint(), QSize(20, 16));
        QCOMPARE(tree.grandchild->size(), QSize(160, 80));
        // A negative factor is the scale factor, 1.0: the originals come back.
        scaler()->scaleWidget(&tree.root, -1.0);
        QCOMPARE(tree.root.size(), QSize(400, 300));
        QCOMPARE(tree.layout->spacing(), 4);
    }

    void scaleWidgetLeavesHiddenWidgets()
    {
        Tree tree;
        tree.child->hide();
        tree.grandchild->show();
        scaler()->scaleWidget(&tree.root, 2.0);
        QCOMPARE(tree.root.size(), QSize(800, 600));
        QCOMPARE(tree.child->size(), QSize(200, 100));
        QCOMPARE(tree.grandchild->size(), QSize(80, 40));
    }

    // Records go with their widgets and layouts, so a new widget never inherits a dead one's.
    void recordsGoWithTheirObjects()
    {
        const int before = scaler()->recordCount();
        for (int i = 0; i < 100; ++i) {
            auto *dialog = new QDialog;
            auto *layout = new QHBoxLayout(dialog);
            layout->addWidget(new QLabel(QStringLiteral("text"), dialog));
            scaler()->scaleWidgetTree(dialog, 1.25f, 1.25f, 12, false, QString());
            scaler()->setAppliedKey(dialog, QStringLiteral("1920x1080x125"));
            QCOMPARE(scaler()->appliedKey(dialog), QStringLiteral("1920x1080x125"));
            QVERIFY(scaler()->recordCount() > before);
            delete dialog;
        }
        QCOMPARE(scaler()->recordCount(), before);
    }
};

KELVARIN_TEST_MAIN(TestScreenScaler)
#include "tst_app_screenscaler.moc"
