#include "ProbeRecord.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "qui/Toast.h"
#include "qui/control/TranSettingItem.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZGroupBox.h"
#include "qui/control/ZStackedWidget.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"

#include <QCompleter>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>

namespace {

// A record class with paging fields beside ordinary ones.
class PagedRecord : public DataCore
{
    KELVARIN_RECORD(PagedRecord)
public:
    int value = 0;
    int pageSize = 0;
    QString title;
    int age = 0;
};

const MetaClass &PagedRecord::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("PagedRecord"), [](MetaClass &t) {
        t.add(&PagedRecord::value, "value");
        t.add(&PagedRecord::pageSize, "pageSize");
        t.add(&PagedRecord::title, "title");
        t.add(&PagedRecord::age, "age");
    });
    return table;
}

// A form page: a group box with one text box per field.
ZGroupBox *newPage(QWidget *parent, const QStringList &fields)
{
    auto *page = new ZGroupBox(parent);
    for (const QString &field : fields)
        page->addTextBox(field, field);
    return page;
}

ZTextBox *box(IZContainer *container, int index)
{
    return dynamic_cast<ZTextBox *>(container->childWidgets().at(index));
}

// What sits in the grid cell, by class or spacer size.
QString cell(QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    if (!item)
        return QString();
    if (QWidget *w = item->widget())
        return QString::fromLatin1(w->metaObject()->className());
    if (QSpacerItem *s = item->spacerItem())
        return QStringLiteral("spacer %1x%2").arg(s->sizeHint().width()).arg(s->sizeHint().height());
    return QStringLiteral("?");
}

// Text committed by an input method, as Chinese is typed.
void commitText(QWidget *edit, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

QStringList labelTexts(ZGroupBox *group)
{
    QStringList texts;
    for (int i = 0; i < group->grid()->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(group->grid()->itemAt(i)->widget()))
            texts << label->text();
    }
    return texts;
}

} // namespace

class TestDataBoundForms : public QObject
{
    Q_OBJECT
private slots:
    // ---- stacked pages ----

    void stack_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("no pages ignores forwarded calls") << "empty";
        QTest::newRow("shown index or past the end changes nothing") << "same-index";
        QTest::newRow("switching empties the new page only") << "switch";
        QTest::newRow("propagation always replaces") << "propagate";
    }

    void stack()
    {
        QFETCH(QString, scenario);
        QWidget host;
        ZStackedWidget stack(&host);
        ProbeRecord a, b;
        a.title = QStringLiteral("A");
        b.title = QStringLiteral("B");
        if (scenario == QLatin1String("empty")) {
            stack.addData(&a, true);
            stack.bindData({&a}, true);
            stack.propagateData(false);
            stack.refresh();
            stack.setCurrentPage(0);
            QVERIFY(stack.dataList().isEmpty());
            QCOMPARE(stack.currentPage(), nullptr);
            return;
        }
        ZGroupBox *page0 = newPage(&stack, {"title"});
        ZGroupBox *page1 = newPage(&stack, {"title"});
        stack.addPage(page0);
        stack.bindData({&a}, true);
        stack.addPage(page1);
        stack.bindData({&b}, true);
        if (scenario == QLatin1String("same-index")) {
            stack.setCurrentPage(1);
            stack.setCurrentPage(2);
            QCOMPARE(stack.currentIndex(), 1);
            QCOMPARE(box(page1, 0)->dataList(), IDataContainer::DataList{&b});
        } else if (scenario == QLatin1String("switch")) {
            stack.setCurrentPage(0);
            QCOMPARE(stack.currentIndex(), 0);
            QVERIFY(box(page0, 0)->dataList().isEmpty());
            QCOMPARE(box(page1, 0)->dataList(), IDataContainer::DataList{&b});
            stack.setCurrentPage(1);
            QVERIFY(box(page1, 0)->dataList().isEmpty());
            QCOMPARE(page0->dataList(), IDataContainer::DataList{&a});
            box(page0, 0)->setDataList({&a}, true);
            stack.refresh();
            QCOMPARE(box(page0, 0)->text(), QString()); // page 0 is not on show
            stack.bindData({&b}, true);
            stack.refresh();
            QCOMPARE(box(page1, 0)->text(), QStringLiteral("B"));
        } else if (scenario == QLatin1String("propagate")) {
            page1->setDataList({&a}, true);
            stack.propagateData(false);
            QCOMPARE(box(page1, 0)->dataList(), IDataContainer::DataList{&a});
        }
    }

    // Switching pages deletes the records that the new page's editors own; an editor that
    // shared such a record must not write into it afterwards.
    void switchingPagesReleasesDeletedRecords()
    {
        QWidget host;
        ZStackedWidget stack(&host);
        ZGroupBox *page0 = newPage(&stack, {"title", "count"});
        ZGroupBox *page1 = newPage(&stack, {});
        stack.addPage(page0);
        stack.addPage(page1);
        auto *record = new ProbeRecord;
        page0->bindData({record}, true);
        box(page0, 0)->setOwnsData(true);
        stack.setCurrentPage(0);
        stack.propagateData(true);                             // the page hands down what it still holds
        QTest::keyClicks(box(page0, 1), QStringLiteral("12")); // ASan reports a freed record here
        QVERIFY(box(page0, 1)->dataList().isEmpty());
        QVERIFY(page0->dataList().isEmpty());
    }

    // ---- form group box ----

    void groupGrid()
    {
        ZGroupBox group;
        group.setColumnCount(2);
        group.setColumnCount(1);
        group.setColumnCount(0);
        QCOMPARE(group.columnCount(), 2);
        for (int i = 0; i < 4; ++i)
            group.addTextBox(QStringLiteral("title"), QStringLiteral("entry"));
        QGridLayout *grid = group.grid();
        QCOMPARE(cell(grid, 1, 0), QStringLiteral("QLabel"));
        QCOMPARE(cell(grid, 1, 1), QStringLiteral("ZTextBox"));
        QCOMPARE(cell(grid, 1, 2), QStringLiteral("spacer 20x20"));
        QCOMPARE(cell(grid, 0, 7), QStringLiteral("spacer 1000x10"));
        QCOMPARE(cell(grid, 1, 7), QStringLiteral("spacer 1000x10"));
        QCOMPARE(grid->itemAtPosition(1, 0)->alignment(), Qt::AlignRight | Qt::AlignTop);
        QCOMPARE(labelTexts(&group).first(), QStringLiteral("entry:"));
    }

    void groupEditorSizes_data()
    {
        QTest::addColumn<int>("editorWidth");
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("spacerAfter");
        QTest::newRow("span 2") << 200 << 2 << 1 << 400 << -1 << false;
        QTest::newRow("span 2, narrow editors") << 40 << 2 << 1 << 100 << -1 << false;
        QTest::newRow("span 1") << 200 << 1 << 1 << 200 << -1 << true;
        QTest::newRow("3 rows") << 200 << 1 << 3 << 200 << 120 << true;
    }

    void groupEditorSizes()
    {
        QFETCH(int, editorWidth);
        QFETCH(int, span);
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, spacerAfter);
        ZGroupBox group;
        group.setItemWidths(20, editorWidth, 120);
        ZTextEdit *edit = group.addTextEdit(QStringLiteral("title"), QStringLiteral("t"), rows, span);
        QCOMPARE(edit->minimumWidth(), width);
        QCOMPARE(edit->maximumWidth(), width);
        if (height > 0)
            QCOMPARE(edit->maximumHeight(), height);
        QCOMPARE(cell(group.grid(), 0, 1 + span).startsWith(QLatin1String("spacer 20")), spacerAfter);
    }

    void groupAddAllFields()
    {
        ZGroupBox group;
        group.addAllFields(&PagedRecord::staticMetaClass());
        QCOMPARE(labelTexts(&group), (QStringList{"title:", "value:"}));
        QCOMPARE(group.childWidgets().size(), 2);
        QCOMPARE(cell(group.grid(), 3, 0), QStringLiteral("spacer 20x1000"));

        PagedRecord record;
        record.title = QStringLiteral("T");
        record.value = 4;
        group.bindData({&record}, true);
        group.refresh();
        QCOMPARE(box(&group, 0)->text(), QStringLiteral("T"));
        QCOMPARE(box(&group, 1)->text(), QStringLiteral("4"));
    }

    void groupBuilders()
    {
        ZGroupBox group;
        QLabel *label = nullptr;
        QVERIFY(
            !group.addField(&ProbeRecord::staticMetaClass(), QStringLiteral("missing"), QStringLiteral("m")));
        QVERIFY(!group.addField(nullptr, QStringLiteral("title"), QStringLiteral("m")));
        QVERIFY(dynamic_cast<ZCheckBox *>(group.addField(
            &ProbeRecord::staticMetaClass(), QStringLiteral("enabled"), QStringLiteral("e"), 1, 1, &label)));
        QCOMPARE(label->text(), QStringLiteral("e:"));
        QVERIFY(dynamic_cast<ZDateTimeEdit *>(
            group.addField(&ProbeRecord::staticMetaClass(), QStringLiteral("created"), QStringLiteral("c"))));
        auto *unbound = group.addCheckBox(QString(), QStringLiteral("u"));
        ZComboBox *combo = group.addComboBoxFromText(QStringLiteral("count"), QStringLiteral("n"),
                                                     QStringLiteral("one,two"), QStringLiteral("1,2"));
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->itemData(1), QVariant(QStringLiteral("2")));
        QCOMPARE(group.childWidgets().size(), 3);

        ProbeRecord record;
        record.enabled = true;
        record.count = 2;
        unbound->setChecked(true);
        group.bindData({&record}, true);
        group.refresh();
        QVERIFY(unbound->isChecked()); // not registered: not refreshed
        QCOMPARE(combo->currentIndex(), 1);

        ZGroupBox labelled;
        labelled.addFields(&ProbeRecord::staticMetaClass(), QStringLiteral("title,count,ratio"),
                           QStringLiteral("Title,Count"));
        QCOMPARE(labelTexts(&labelled), (QStringList{"title:", "count:", "ratio:"}));

        ZGroupBox texts;
        texts.addTextBoxes(QStringLiteral("a,,b"));
        texts.addPlaceholders(1);
        texts.setChildTexts(QStringLiteral("x,y,z,w"));
        QCOMPARE(texts.childWidgets().size(), 3);
        QCOMPARE(box(&texts, 1)->text(), QStringLiteral("y"));
        QVERIFY(box(&texts, 2)->isHidden());
        QCOMPARE(cell(texts.grid(), 2, 2), QStringLiteral("spacer 20x20"));
    }

    void groupInputEnabled()
    {
        ZGroupBox group;
        group.addTextBox(QStringLiteral("title"), QStringLiteral("t"));
        QPushButton *button = group.addButton(QStringLiteral("b"), QStringLiteral("go"));
        group.setInputEnabled(false);
        QVERIFY(!group.isInputEnabled());
        for (int i = 0; i < group.grid()->count(); ++i) {
            if (QWidget *w = group.grid()->itemAt(i)->widget())
                QVERIFY2(!w->isEnabled(), w->metaObject()->className());
        }
        QVERIFY(!button->isEnabled());
    }

    // ---- translation setting row ----

    void translationRow()
    {
        Toast::setSuppressed(false);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        BaseSetting first, second;
        first.translation_fromLanguage = QStringLiteral("en");
        first.translation_toLanguage = QStringLiteral("ja");
        first.getword_tranFromLanguage = QStringLiteral("kept");
        second.translation_fromLanguage = QStringLiteral("jp");
        second.translation_toLanguage = QStringLiteral("en");
        DeviceContext one, two;
        one.setting = &first;
        two.setting = &second;

        TranSettingItem row;
        row.setTranslation(Engines::BAIDU_TRANS, QStringLiteral("translation_fromLanguage"),
                           Engines::XF_TRANS, QStringLiteral("getword_tranFromLanguage"),
                           QStringLiteral("translation_toLanguage"));
        row.setContext(&one);
        row.onContextChanged();
        ZComboBox *from = row.fromComboBox();
        ZComboBox *to = row.toComboBox();
        QCOMPARE(from->currentData().toString(), QStringLiteral("en"));
        QCOMPARE(to->currentData().toString(), QStringLiteral("ja"));

        // A language the target engine lacks: a warning, the mapped field kept.
        const int classical = from->findText(QStringLiteral("中文文言文"));
        QVERIFY(classical >= 0);
        from->lineEdit()->selectAll();
        commitText(from->lineEdit(), QStringLiteral("中文文言文"));
        QCOMPARE(from->currentIndex(), classical);
        QCOMPARE(first.translation_fromLanguage, QStringLiteral("wyw"));
        QCOMPARE(first.getword_tranFromLanguage, QStringLiteral("kept"));
        QVERIFY(!tips.isEmpty());
        QCOMPARE(tips.last().at(0).toInt(), 1);
        QCOMPARE(tips.last().at(1).toString(),
                 QStringLiteral("翻译语言不支持中文文言文,设置会导致翻译无法生效!"));
        QCOMPARE(tips.last().at(2).toInt(), 2000);

        // A supported one writes the target engine's code.
        from->lineEdit()->selectAll();
        commitText(from->lineEdit(), QStringLiteral("日语"));
        QCOMPARE(first.translation_fromLanguage, QStringLiteral("jp"));
        QCOMPARE(first.getword_tranFromLanguage, QStringLiteral("ja"));

        // A second device's values.
        row.setContext(&two);
        row.onContextChanged();
        QCOMPARE(from->currentData().toString(), QStringLiteral("jp"));
        QCOMPARE(to->currentData().toString(), QStringLiteral("en"));
        QCOMPARE(row.dataList(), IDataContainer::DataList{&second});

        // Typed text offers every name that contains it.
        QCompleter *completer = from->completer();
        from->lineEdit()->selectAll();
        commitText(from->lineEdit(), QStringLiteral("语"));
        QCOMPARE(completer->completionPrefix(), QStringLiteral("语"));
        QStringList offered;
        for (int i = 0; completer->setCurrentRow(i); ++i)
            offered << completer->currentCompletion();
        QVERIFY(offered.contains(QStringLiteral("英语")));
        QVERIFY(offered.contains(QStringLiteral("中文粤语")));
        for (const QString &name : offered)
            QVERIFY(name.contains(QStringLiteral("语")));
        one.setting = nullptr;
        two.setting = nullptr;
    }

    void translationRowForm()
    {
        TranSettingItem row;
        QCOMPARE(row.objectName(), QStringLiteral("TranSettingItem"));
        QCOMPARE(row.findChild<QLabel *>(QStringLiteral("fm3_lb2_2"))->text(), QStringLiteral("翻译为"));
        QVERIFY(!row.findChild<QLabel *>(QStringLiteral("lbArrow_2"))->pixmap(Qt::ReturnByValue).isNull());
        row.setLanguageLabel(QStringLiteral("caption"));
        QCOMPARE(row.findChild<QLabel *>(QStringLiteral("lbLanguage"))->text(), QStringLiteral("caption"));
        // Without a setting record nothing is bound.
        DeviceContext bare;
        row.setFromItems({"A", "B"}, {"a", "b"}, QStringLiteral("translation_fromLanguage"));
        row.setContext(&bare);
        row.onContextChanged();
        QVERIFY(row.dataList().isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestDataBoundForms)
#include "tst_app_databound_forms.moc"
