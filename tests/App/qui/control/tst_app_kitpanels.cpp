#include "LogCapture.h"
#include "TestMain.h"

#include "LangHelper.h"
#include "qui/control/BarVolume.h"
#include "qui/control/CheckBoxItem.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/CustomTabStyle.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/InfoLabel.h"
#include "qui/control/PageNavigator.h"
#include "qui/control/SectionWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTemporaryDir>

using KelvarinTest::LogCapture;

namespace {

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Lit bars are coloured; dimmed ones are grey.
bool isLit(const QImage &image, const QPointF &point)
{
    const QColor c = image.pixelColor(point.toPoint());
    return qAbs(c.red() - c.green()) > 8 || qAbs(c.green() - c.blue()) > 8;
}

QList<int> litBars(BarVolume &bar)
{
    const QImage image = render(bar);
    QList<int> lit;
    for (int i = 0; i < bar.getStep(); ++i) {
        if (isLit(image, bar.barRect(i).center()))
            lit.append(i);
    }
    return lit;
}

QList<int> range(int from, int to)
{
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list.append(i);
    return list;
}

// The visible page buttons of the row, left to right ("..." for an ellipsis).
QString pagerRow(PageNavigator &pager)
{
    QStringList texts;
    QLayout *layout = pager.layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        if (button && !button->isHidden() && !button->text().isEmpty())
            texts.append(button->text());
    }
    return texts.join(QLatin1Char(' '));
}

QStringList currentMarked(PageNavigator &pager)
{
    QStringList marked;
    const auto buttons = pager.group()->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->property("currentPage").toString() == QLatin1String("true"))
            marked.append(button->text());
    }
    return marked;
}

} // namespace

class TestKitPanels : public QObject
{
    Q_OBJECT
private slots:
    void volumeBars_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<QList<int>>("calls"); // pairs of (0 value | 1 step, argument)
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("11 is above the step") << true << QList<int>{0, 11} << 0 << 10 << QList<int>{};
        QTest::newRow("10 lights every bar") << true << QList<int>{0, 10} << 10 << 10 << range(0, 9);
        QTest::newRow("step below the value") << true << QList<int>{0, 8, 1, 5} << 8 << 10 << range(0, 7);
        QTest::newRow("negative value") << true << QList<int>{0, -3} << -3 << 10 << QList<int>{};
        QTest::newRow("stacked from the bottom")
            << false << QList<int>{1, 20, 0, 5} << 5 << 20 << range(15, 19);
        QTest::newRow("no bars refused") << true << QList<int>{1, 0} << 0 << 10 << QList<int>{};
    }

    void volumeBars()
    {
        QFETCH(bool, horizontal);
        QFETCH(QList<int>, calls);
        QFETCH(int, value);
        QFETCH(int, step);
        QFETCH(QList<int>, lit);
        BarVolume bar;
        bar.setHorizontal(horizontal);
        bar.resize(bar.sizeHint());
        for (int i = 0; i + 1 < calls.size(); i += 2) {
            if (calls.at(i) == 0)
                bar.setValue(calls.at(i + 1));
            else
                bar.setStep(calls.at(i + 1));
        }
        QCOMPARE(bar.getValue(), value);
        QCOMPARE(bar.getStep(), step);
        QCOMPARE(litBars(bar), lit);
        if (!horizontal) {
            const QImage image = render(bar);
            for (int i : lit) {
                const QColor c = image.pixelColor(bar.barRect(i).center().toPoint());
                QVERIFY2(c.green() > c.red() && c.blue() < 80, qPrintable(c.name()));
            }
        }
    }

    void zeroStepIsRefusedWithALogLine()
    {
        BarVolume bar;
        LogCapture log;
        bar.setStep(0);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("BarVolume setStep")).size(), 1);
        QCOMPARE(bar.getStep(), 10);
        QCOMPARE(bar.property("step").toInt(), 10);
    }

    void backgroundColoursPaintNothing()
    {
        BarVolume bar;
        bar.resize(100, 300);
        bar.setValue(4);
        const QImage before = render(bar);
        bar.setBgColorStart(Qt::red);
        bar.setBgColorEnd(Qt::blue);
        QCOMPARE(bar.getBgColorStart(), QColor(Qt::red));
        QCOMPARE(render(bar), before);
        bar.setBarBgColor(Qt::black);
        QVERIFY(render(bar) != before);
    }

    void sectionReportsClickedOption()
    {
        SectionWidget section;
        section.setTitle(QStringLiteral("Languages"));
        section.addOptions({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QCOMPARE(section.options().size(), 3);
        QSignalSpy selected(&section, &SectionWidget::labelSelected);
        QTest::mouseClick(section.options().at(1), Qt::LeftButton);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("B"));
        QVERIFY(!selected.at(0).at(1).value<QVariant>().isValid());

        section.addOptions({QStringLiteral("D")}, {QVariant(QStringLiteral("de"))});
        QTest::mouseClick(section.options().at(3), Qt::LeftButton);
        QCOMPARE(selected.at(1).at(1).value<QVariant>().toString(), QStringLiteral("de"));
    }

    void mismatchedDataAddsNothing()
    {
        SectionWidget section;
        LogCapture log;
        section.addOptions({QStringLiteral("A"), QStringLiteral("B")}, {1});
        QCOMPARE(log.linesAt(QsLogging::WarnLevel,
                             QStringLiteral("SectionWidget addOptions 传入参数labels  和 datas 数量不一致!"))
                     .size(),
                 1);
        QVERIFY(section.options().isEmpty());
        QCOMPARE(section.grid()->count(), 0);
    }

    void optionsFillTheGridByRows()
    {
        SectionWidget section;
        section.addOptions({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4"), QStringLiteral("5")});
        auto cell = [&section](QWidget *widget) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            section.grid()->getItemPosition(section.grid()->indexOf(widget), &row, &column, &rowSpan,
                                            &columnSpan);
            return QPoint(column, row);
        };
        QCOMPARE(cell(section.options().at(4)), QPoint(0, 1));
        section.setColumnCount(3);
        section.addOptions({QStringLiteral("6")});
        QCOMPARE(cell(section.options().at(5)), QPoint(2, 1));
        auto *extra = new QWidget;
        section.addOptionWidget(extra);
        QCOMPARE(cell(extra), QPoint(0, 2));
    }

    void filterKeepsMatchingOptions()
    {
        SectionWidget section;
        section.addOptions({QStringLiteral("English"), QStringLiteral("english"), QStringLiteral("Deutsch")});
        auto *extra = new QLabel(QStringLiteral("other"));
        section.addOptionWidget(extra);
        section.filterOptions(QStringLiteral("Eng"));
        QVERIFY(!section.options().at(0)->isHidden());
        QVERIFY(section.options().at(1)->isHidden());
        QVERIFY(section.options().at(2)->isHidden());
        QVERIFY(!extra->isHidden());
        section.filterOptions(QString());
        for (ClickableLabel *label : section.options())
            QVERIFY(!label->isHidden());
        section.setLineHidden(true);
        QVERIFY(section.findChild<QFrame *>(QStringLiteral("line"))->isHidden());
    }

    void menuEntriesFollowTheEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QList<bool>>("enabled"); // undo, cut, copy, paste, delete, select all
        QTest::newRow("empty") << QString() << false << QList<bool>{false, false, false, true, false, true};
        QTest::newRow("typed, nothing selected")
            << QStringLiteral("ab") << false << QList<bool>{true, false, false, true, false, true};
        QTest::newRow("selected") << QStringLiteral("ab") << true
                                  << QList<bool>{true, true, true, true, true, true};
    }

    void menuEntriesFollowTheEdit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, selectAll);
        QFETCH(QList<bool>, enabled);
        I18nTextEdit edit;
        if (!typed.isEmpty())
            QTest::keyClicks(&edit, typed);
        if (selectAll)
            edit.selectAll();
        QScopedPointer<QMenu> menu(edit.createContextMenu());
        QList<bool> states;
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            states.append(action->isEnabled());
            texts.append(action->text());
        }
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("撤销"), QStringLiteral("剪切"), QStringLiteral("复制"),
                              QStringLiteral("粘贴"), QStringLiteral("删除"), QStringLiteral("全选")}));
        QCOMPARE(states, enabled);
        QCOMPARE(menu->actions().size(), 8);
    }

    void menuDeleteRemovesTheSelection()
    {
        I18nTextEdit edit;
        edit.setPlainText(QStringLiteral("hello world"));
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(5);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        QScopedPointer<QMenu> menu(edit.createContextMenu());
        menu->actions().at(5)->trigger();
        QCOMPARE(edit.toPlainText(), QStringLiteral("hello"));
    }

    void menuFollowsTheLanguage()
    {
        QTemporaryDir dir;
        QFile pack(dir.filePath(QStringLiteral("en.json")));
        QVERIFY(pack.open(QFile::WriteOnly));
        pack.write(R"({"i18n_paste": "Paste", "i18n_selectAll": "Select all"})");
        pack.close();
        LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
        I18nTextEdit edit;
        QScopedPointer<QMenu> menu(edit.createContextMenu());
        QCOMPARE(menu->actions().at(4)->text(), QStringLiteral("Paste"));
        QCOMPARE(menu->actions().at(7)->text(), QStringLiteral("Select all"));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("撤销"));
        QVERIFY(pack.open(QFile::WriteOnly | QFile::Truncate));
        pack.write("{}");
        pack.close();
        LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
    }

    void pagerRows_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("row");
        QTest::newRow("page 1") << 1 << 1 << "1 2 3 4 5 6 ... 10";
        QTest::newRow("page 5") << 5 << 5 << "1 ... 3 4 5 6 7 ... 10";
        QTest::newRow("page 10") << 10 << 10 << "1 ... 5 6 7 8 9 10";
        QTest::newRow("page 0") << 0 << 1 << "1 2 3 4 5 6 ... 10";
        QTest::newRow("negative") << -4 << 1 << "1 2 3 4 5 6 ... 10";
        QTest::newRow("past the end") << 11 << 10 << "1 ... 5 6 7 8 9 10";
    }

    void pagerRows()
    {
        QFETCH(int, page);
        QFETCH(int, shown);
        QFETCH(QString, row);
        PageNavigator pager;
        pager.setupPages(95, 10, 7);
        QCOMPARE(pager.totalPages(), 10);
        QCOMPARE(pager.totalCountLabel()->text(), QStringLiteral("共95条"));
        QSignalSpy changed(&pager, &PageNavigator::currentPageChanged);
        pager.setCurrentPage(page);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), shown);
        QCOMPARE(pager.currentPage(), shown);
        QCOMPARE(pagerRow(pager), row);
        QCOMPARE(currentMarked(pager), QStringList{QString::number(shown)});
        QCOMPARE(pager.pageField()->text(), QString::number(shown));
        QCOMPARE(pager.previousButton()->isCheckable(), shown > 1);
        QCOMPARE(pager.followingButton()->isCheckable(), shown < 10);
    }

    void pagerWithOnePage()
    {
        PageNavigator pager;
        pager.setupPages(5, 10, 7);
        QCOMPARE(pager.totalPages(), 1);
        QVERIFY(pager.lastPageButton()->isHidden());
        QVERIFY(!pager.previousButton()->isCheckable());
        QVERIFY(!pager.followingButton()->isCheckable());
        QCOMPARE(pagerRow(pager), QStringLiteral("1"));
    }

    void pagerClicksAndTypedPages()
    {
        PageNavigator pager;
        pager.setupPages(95, 10, 7);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
        QCOMPARE(pager.currentPage(), 1);
        QTest::mouseClick(pager.followingButton(), Qt::LeftButton);
        QCOMPARE(pager.currentPage(), 2);
        QTest::mouseClick(pager.rightEllipsisButton(), Qt::LeftButton);
        QCOMPARE(pager.currentPage(), 7);
        QTest::mouseClick(pager.lastPageButton(), Qt::LeftButton);
        QCOMPARE(pager.currentPage(), 10);
        QTest::mouseClick(pager.leftEllipsisButton(), Qt::LeftButton);
        QCOMPARE(pager.currentPage(), 5);

        QSignalSpy changed(&pager, &PageNavigator::currentPageChanged);
        pager.pageField()->setText(QStringLiteral("3"));
        QTest::keyRelease(pager.pageField(), Qt::Key_Return);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(pager.currentPage(), 3);
        pager.pageField()->setText(QStringLiteral("8"));
        QTest::keyRelease(pager.pageField(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(pager.currentPage(), 8);
        QTest::keyClicks(pager.pageField(), QStringLiteral("xy"));
        QCOMPARE(pager.pageField()->text(), QStringLiteral("8"));
    }

    void secondSetupReplacesTheButtons()
    {
        PageNavigator pager;
        pager.setupPages(95, 10, 7);
        pager.setCurrentPage(5);
        pager.setupPages(30, 10, 7);
        QCOMPARE(pager.totalPages(), 3);
        QCOMPARE(pager.currentPage(), 1);
        QCOMPARE(pager.group()->buttons().size(), 3);
        QCOMPARE(pagerRow(pager), QStringLiteral("1 2 3"));
        pager.setCurrentPage(2);
        QCOMPARE(currentMarked(pager), QStringList{QStringLiteral("2")});
    }

    void pageSizeBelowOneIsRefused()
    {
        PageNavigator pager;
        pager.setupPages(95, 10, 7);
        LogCapture log;
        pager.setupPages(95, 0, 7);
        pager.setupPages(95, -2, 7);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("PageNavigator setupPages")).size(), 2);
        QCOMPARE(pager.totalPages(), 10);
        QCOMPARE(pagerRow(pager), QStringLiteral("1 2 3 4 5 6 ... 10"));
    }

    void checkBoxRowOrder()
    {
        CheckBoxItem row;
        QCOMPARE(row.objectName(), QStringLiteral("CheckBoxItem"));
        ClickableLabel *label = row.addLabel(QStringLiteral("Remember"));
        InfoLabel *info = row.addInfoLabel(QStringLiteral("Kept for next time"), 3000);
        QHBoxLayout *layout = row.rowLayout();
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(0)->widget(), row.checkBox());
        QCOMPARE(layout->itemAt(1)->widget(), label);
        QCOMPARE(layout->itemAt(2)->widget(), info);
        QVERIFY(layout->itemAt(3)->spacerItem());
        QCOMPARE(info->size(), QSize(19, 19));
        QCOMPARE(info->toolTip(), QStringLiteral("Kept for next time"));
        QCOMPARE(info->toolTipDuration(), 3000);
        QVERIFY(!info->pixmap(Qt::ReturnByValue).isNull());

        row.hideCheckBox();
        QVERIFY(row.checkBox()->isHidden());
        QCOMPARE(layout->itemAt(1)->widget(), label);
        QCOMPARE(layout->itemAt(2)->widget(), info);

        QSignalSpy states(&row, &CheckBoxItem::checkItem_checkStateChanged);
        QSignalSpy clicks(&row, &CheckBoxItem::checkItem_labelClick);
        row.checkBox()->setChecked(true);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).toInt(), int(Qt::Checked));
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }

    void tabStyleDrawsOtherElementsAsTheBase()
    {
        CustomTabStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        QScopedPointer<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOptionButton button;
        button.rect = QRect(0, 0, 120, 30);
        button.text = QStringLiteral("OK");
        button.state = QStyle::State_Enabled;
        button.palette = QApplication::palette();
        button.fontMetrics = QFontMetrics(QApplication::font());
        auto draw = [](const QStyle &s, QStyle::ControlElement element, const QStyleOption &option) {
            QImage image(140, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            s.drawControl(element, &option, &painter);
            painter.end();
            return image;
        };
        QCOMPARE(draw(style, QStyle::CE_PushButton, button), draw(*base, QStyle::CE_PushButton, button));

        QStyleOptionTab tab;
        tab.rect = QRect(0, 0, 140, 40);
        tab.text = QStringLiteral("Pen");
        tab.palette = QApplication::palette();
        tab.fontMetrics = button.fontMetrics;
        const QImage drawn = draw(style, QStyle::CE_TabBarTab, tab);
        QVERIFY(drawn != draw(*base, QStyle::CE_TabBarTab, tab));
        // The laser-control picture sits at x + 10, centred on half the height.
        const QColor laser = drawn.pixelColor(16, 20);
        QVERIFY2(laser.red() > 150 && laser.green() < 100, qPrintable(laser.name()));
    }
};

KELVARIN_TEST_MAIN(TestKitPanels)
#include "tst_app_kitpanels.moc"
