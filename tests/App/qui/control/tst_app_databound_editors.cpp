#include "ProbeRecord.h"
#include "TestMain.h"
#include "qui/control/IZContainer.h"
#include "qui/control/ZButtonGroup.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZColorComboBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZDoubleValidator.h"
#include "qui/control/ZIntValidator.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"

#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <memory>

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A container that groups editors without being a widget.
class ProbeContainer : public IZContainer
{
};

// One editor kind of the table: how to build it, what it shows, and a user change by events.
struct EditorKind
{
    std::function<IZWidget *(QWidget *host)> make;
    QString field;
    std::function<void(ProbeRecord &)> set; // gives the field a value
    QString shownWhenSet;
    std::function<QString(IZWidget *)> shown;
    std::function<void(IZWidget *)> userChange;
    QString storedAfterChange;
    QString shownWhenUnknown; // after a refresh bound to an unknown field
};

QString text(IZWidget *w)
{
    if (auto *box = dynamic_cast<QLineEdit *>(w))
        return box->text();
    return dynamic_cast<QTextEdit *>(w)->toPlainText();
}

QWidget *widgetOf(IZWidget *w)
{
    return dynamic_cast<QWidget *>(w);
}

EditorKind kind(const QString &name)
{
    EditorKind k;
    if (name == QLatin1String("text box") || name == QLatin1String("text edit")) {
        const bool box = name == QLatin1String("text box");
        k.make = [box](QWidget *host) -> IZWidget * {
            if (box)
                return new ZTextBox(host);
            return new ZTextEdit(host);
        };
        k.field = QStringLiteral("title");
        k.set = [](ProbeRecord &r) { r.title = QStringLiteral("hello"); };
        k.shownWhenSet = QStringLiteral("hello");
        k.shown = text;
        k.userChange = [box](IZWidget *w) {
            if (box)
                static_cast<ZTextBox *>(w)->end(false);
            else
                static_cast<ZTextEdit *>(w)->moveCursor(QTextCursor::End);
            QTest::keyClicks(widgetOf(w), QStringLiteral("!"));
        };
        k.storedAfterChange = QStringLiteral("hello!");
        k.shownWhenUnknown = QString();
    } else if (name == QLatin1String("check box")) {
        k.make = [](QWidget *host) -> IZWidget * {
            auto *box = new ZCheckBox(host);
            box->setChecked(true);
            return box;
        };
        k.field = QStringLiteral("enabled");
        k.set = [](ProbeRecord &r) { r.enabled = true; };
        k.shownWhenSet = QStringLiteral("checked");
        k.shown = [](IZWidget *w) -> QString {
            return QString::fromLatin1(static_cast<ZCheckBox *>(w)->isChecked() ? "checked" : "unchecked");
        };
        k.userChange = [](IZWidget *w) { QTest::keyClick(widgetOf(w), Qt::Key_Space); };
        k.storedAfterChange = QStringLiteral("false");
        k.shownWhenUnknown = QStringLiteral("unchecked");
    } else if (name == QLatin1String("date-time editor")) {
        k.make = [](QWidget *host) -> IZWidget * {
            auto *edit = new ZDateTimeEdit(host);
            edit->setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
            return edit;
        };
        k.field = QStringLiteral("created");
        k.set = [](ProbeRecord &r) { r.created = QStringLiteral("2024-05-06 07:08:09"); };
        k.shownWhenSet = QStringLiteral("2024-05-06 07:08:09 enabled");
        k.shown = [](IZWidget *w) -> QString {
            auto *edit = static_cast<ZDateTimeEdit *>(w);
            return edit->dateTime().toString(kStamp) + (edit->isEnabled() ? " enabled" : " disabled");
        };
        k.userChange = [](IZWidget *w) {
            auto *edit = static_cast<ZDateTimeEdit *>(w);
            edit->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClick(edit, Qt::Key_Up);
        };
        k.storedAfterChange = QStringLiteral("2025-05-06 07:08:09");
        k.shownWhenUnknown = QStringLiteral("2001-02-03 04:05:06 enabled");
    } else if (name == QLatin1String("button group")) {
        k.make = [](QWidget *host) -> IZWidget * {
            auto *group = new ZButtonGroup(host);
            for (int id : {1, 3, 5})
                group->addButton(new QRadioButton(QString::number(id), host), id);
            group->button(1)->setChecked(true);
            return group;
        };
        k.field = QStringLiteral("count");
        k.set = [](ProbeRecord &r) { r.count = 3; };
        k.shownWhenSet = QStringLiteral("3");
        k.shown = [](IZWidget *w) -> QString {
            return QString::number(static_cast<ZButtonGroup *>(w)->checkedId());
        };
        k.userChange = [](IZWidget *w) {
            QTest::keyClick(static_cast<ZButtonGroup *>(w)->button(5), Qt::Key_Space);
        };
        k.storedAfterChange = QStringLiteral("5");
        k.shownWhenUnknown = QStringLiteral("1");
    } else if (name == QLatin1String("combo box")) {
        k.make = [](QWidget *host) -> IZWidget * {
            auto *box = new ZComboBox(host, false, 0);
            box->addItems({"one", "two", "three"}, {1, 2, 3});
            box->setCurrentIndex(1);
            return box;
        };
        k.field = QStringLiteral("count");
        k.set = [](ProbeRecord &r) { r.count = 3; };
        k.shownWhenSet = QStringLiteral("three");
        k.shown = [](IZWidget *w) -> QString { return static_cast<ZComboBox *>(w)->currentText(); };
        k.userChange = [](IZWidget *w) { QTest::keyClick(widgetOf(w), Qt::Key_Up); };
        k.storedAfterChange = QStringLiteral("2");
        k.shownWhenUnknown = QStringLiteral("one");
    } else if (name == QLatin1String("colour box")) {
        k.make = [](QWidget *host) -> IZWidget * {
            auto *box = new ZColorComboBox(host);
            box->setCurrentIndex(1);
            return box;
        };
        k.field = QStringLiteral("colour");
        k.set = [](ProbeRecord &r) { r.colour = QStringLiteral("#ff0000"); };
        k.shownWhenSet = QStringLiteral("5");
        k.shown = [](IZWidget *w) -> QString {
            return QString::number(static_cast<ZComboBox *>(w)->currentIndex());
        };
        k.userChange = [](IZWidget *w) { QTest::keyClick(widgetOf(w), Qt::Key_Down); };
        k.storedAfterChange = QStringLiteral("#00ff00");
        k.shownWhenUnknown = QStringLiteral("-1");
    }
    return k;
}

// Whether the object behind an editor passes signals.
bool signalsWork(IZWidget *w)
{
    return !dynamic_cast<QObject *>(w)->signalsBlocked();
}

} // namespace

class TestDataBoundEditors : public QObject
{
    Q_OBJECT
private slots:
    // ---- the container contract ----

    // Children deleted before their container, and containers deleted before their children:
    // the lists keep only live ones, and walking them touches nothing freed (ASan).
    void deletedChildrenLeaveTheLists()
    {
        ProbeRecord a;
        QWidget host;
        ProbeContainer outer;
        auto inner = std::make_unique<ProbeContainer>();
        auto *kept = new ZTextBox(&host);
        auto *gone = new ZTextBox(&host);
        auto *innerBox = new ZTextBox(&host);
        for (ZTextBox *box : {kept, gone, innerBox})
            box->setFieldNames({QStringLiteral("title")});
        outer.addChildWidget(kept);
        outer.addChildWidget(gone);
        outer.addChildWidget(gone);
        outer.addChildContainer(inner.get());
        inner->addChildWidget(innerBox);
        inner->addChildWidget(gone);

        delete gone;
        QCOMPARE(outer.childWidgets(), QList<IDataContainer *>{kept});
        QCOMPARE(inner->childWidgets(), QList<IDataContainer *>{innerBox});
        a.title = QStringLiteral("shown");
        outer.bindData({&a}, true);
        outer.setValidation(QStringLiteral("Check"));
        outer.refresh();
        QCOMPARE(kept->text(), QStringLiteral("shown"));

        inner.reset();
        QVERIFY(outer.childContainers().isEmpty());
        outer.refresh();
        outer.clearChildData();
        // The editor of a deleted container lives on, and is deleted later without touching it.
        delete innerBox;
        {
            ProbeContainer shortLived;
            shortLived.addChildWidget(kept);
        }
        delete kept;
        QVERIFY(outer.childWidgets().isEmpty());
    }

    void contract_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("list into empty container") << "append-empty";
        QTest::newRow("list after A") << "append-after-A";
        QTest::newRow("replace A by B") << "replace";
        QTest::newRow("not owning: never modified") << "not-owning";
        QTest::newRow("two editors on one record") << "two-editors";
        QTest::newRow("nested container hands down its own list") << "nested";
        QTest::newRow("field attributes") << "attributes";
    }

    void contract()
    {
        QFETCH(QString, scenario);
        ProbeRecord a, b, c;
        if (scenario == QLatin1String("append-empty") || scenario == QLatin1String("append-after-A")) {
            ProbeContainer container;
            const bool holdsA = scenario == QLatin1String("append-after-A");
            if (holdsA)
                container.addData(&a, false);
            container.setDataList({&b, &c}, false);
            const IDataContainer::DataList expected =
                holdsA ? IDataContainer::DataList{&a, &b, &c} : IDataContainer::DataList{&b, &c};
            QCOMPARE(container.dataList(), expected);
        } else if (scenario == QLatin1String("replace")) {
            auto *owned = new ProbeRecord;
            {
                ProbeContainer container;
                container.setOwnsData(true);
                container.addData(owned, false);
                container.addData(&b, true);
                QCOMPARE(container.dataList(), IDataContainer::DataList{&b});
                container.dataList().clear(); // b lives on the stack
            }
            owned->title = QStringLiteral("still alive"); // ASan reports a use after free here
            delete owned;
        } else if (scenario == QLatin1String("not-owning")) {
            ProbeContainer container;
            container.addData(&a, true);
            a.setText(QStringLiteral("title"), QStringLiteral("changed"));
            QCOMPARE(a.state(), int(DataCore::Modified));
            QVERIFY(!container.isModified());
            container.setOwnsData(true);
            QVERIFY(container.isModified());
            container.setOwnsData(false);
        } else if (scenario == QLatin1String("two-editors")) {
            QWidget host;
            ProbeContainer container;
            auto *titleBox = new ZTextBox(&host);
            auto *countBox = new ZTextBox(&host);
            titleBox->setFieldNames({QStringLiteral("title")});
            countBox->setFieldNames({QStringLiteral("count")});
            container.addChildWidget(titleBox);
            container.addChildWidget(countBox);
            container.addChildWidget(nullptr);
            a.title = QStringLiteral("t");
            a.count = 7;
            container.bindData({&a}, true);
            container.refresh();
            QCOMPARE(titleBox->text(), QStringLiteral("t"));
            QCOMPARE(countBox->text(), QStringLiteral("7"));
            QTest::keyClicks(countBox, QStringLiteral("2"));
            QCOMPARE(a.count, 72);
            QCOMPARE(a.title, QStringLiteral("t"));
        } else if (scenario == QLatin1String("nested")) {
            QWidget host;
            ProbeContainer outer, inner;
            auto *outerBox = new ZTextBox(&host);
            auto *innerBox = new ZTextBox(&host);
            outer.addChildWidget(outerBox);
            inner.addChildWidget(innerBox);
            outer.addChildContainer(&inner);
            inner.addData(&c, true);
            outer.bindData({&a, &b}, true);
            QCOMPARE(outerBox->dataList(), (IDataContainer::DataList{&a, &b}));
            QCOMPARE(inner.dataList(), IDataContainer::DataList{&c});
            QCOMPARE(innerBox->dataList(), IDataContainer::DataList{&c});
        } else if (scenario == QLatin1String("attributes")) {
            const Meta_Field *title = ProbeRecord::staticMetaClass().findField(QStringLiteral("title"));
            const Meta_Field *count = ProbeRecord::staticMetaClass().findField(QStringLiteral("count"));
            QCOMPARE(title->attributes(), (QStringList{"Validation", "X"}));
            QCOMPARE(title->attribute(QString()), QStringLiteral("X"));
            QCOMPARE(title->attribute(QStringLiteral("Validation")), QStringLiteral("X"));
            QCOMPARE(title->attribute(QStringLiteral("Y")), QString());
            QCOMPARE(title->attribute(QStringLiteral("X")), QString()); // a value is no key
            QVERIFY(count->attributes().isEmpty());
            QCOMPARE(count->attribute(QString()), QString());
        }
    }

    // The owning container deletes a record that an editor below it still holds: the editor
    // must have let go of it before, or typing writes into freed memory.
    void owningContainerReleasesEditorsBeforeDeleting()
    {
        QWidget host;
        ProbeContainer container;
        container.setOwnsData(true);
        auto *box = new ZTextBox(&host);
        box->setFieldNames({QStringLiteral("title")});
        container.addChildWidget(box);
        container.bindData({new ProbeRecord}, true);
        container.refresh();
        container.clearData();
        QTest::keyClicks(box, QStringLiteral("abc")); // ASan reports a write into the freed record
        QCOMPARE(box->text(), QStringLiteral("abc"));
        QVERIFY(box->dataList().isEmpty());

        // The same record listed twice is deleted once.
        auto *twice = new ProbeRecord;
        container.setDataList({twice, twice}, true);
        container.removeData(twice, true);
        QVERIFY(container.dataList().isEmpty());
        container.removeData(nullptr, true);
    }

    // ---- every editor ----

    void editors_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"text box", "text edit", "check box", "date-time editor", "button group",
                              "combo box", "colour box"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    void editors()
    {
        QFETCH(QString, kind);
        const EditorKind k = ::kind(kind);

        // A refresh shows the set field and stores nothing back.
        {
            QWidget host;
            IZWidget *editor = k.make(&host);
            ProbeRecord record;
            k.set(record);
            record.setModified(false);
            editor->bind(&record, {k.field});
            editor->refresh();
            QCOMPARE(k.shown(editor), k.shownWhenSet);
            QCOMPARE(record.state(), int(DataCore::Loaded));
            QVERIFY(signalsWork(editor));

            // A user change is stored at once under the first field name.
            editor->setFieldNames({k.field, QStringLiteral("title")});
            k.userChange(editor);
            QCOMPARE(record.value(k.field).toString(), k.storedAfterChange);
        }
        // An unknown field stores nothing; the editor shows its empty state and still works.
        {
            QWidget host;
            IZWidget *editor = k.make(&host);
            ProbeRecord record;
            k.set(record);
            record.setModified(false);
            editor->bind(&record, {QStringLiteral("missing")});
            editor->refresh();
            QCOMPARE(k.shown(editor), k.shownWhenUnknown);
            QVERIFY(signalsWork(editor));
            k.userChange(editor);
            QCOMPARE(record.state(), int(DataCore::Loaded));

            // Rebound to the real field, the same editor stores again.
            editor->setFieldNames({k.field});
            editor->refresh();
            k.userChange(editor);
            QCOMPARE(record.value(k.field).toString(), k.storedAfterChange);
        }
    }

    void uncheckedFieldsAndPartialState()
    {
        QWidget host;
        auto *box = new ZCheckBox(&host);
        box->setTristate(true);
        ProbeRecord record;
        box->bind(&record, {QStringLiteral("count")});
        record.count = 2;
        box->refresh();
        QVERIFY(box->isChecked());
        record.count = 0;
        box->refresh();
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        record.count = Meta_Field_int::Null;
        box->refresh();
        QVERIFY(!box->isChecked());
        QCOMPARE(record.count, int(Meta_Field_int::Null));
        box->setCheckState(Qt::PartiallyChecked);
        QCOMPARE(record.count, 1);
    }

    void dateTimeRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rule in any letter case") << "deadline"
                                                 << "2024-01-02 03:04:05" << true << "2024-01-02 03:04:05";
        QTest::newRow("no rule") << "created"
                                 << "2024-01-02 03:04:05" << false << "2024-01-02 03:04:05";
        QTest::newRow("date only") << "created"
                                   << "2024-01-02" << false << "2024-01-02 00:00:00";
        QTest::newRow("slashes") << "created"
                                 << "2024/01/02" << false << "2001-02-03 04:05:06";
    }

    void dateTimeRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(bool, limited);
        QFETCH(QString, shown);
        QWidget host;
        ZDateTimeEdit edit(&host);
        edit.setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        ProbeRecord record;
        record.setText(field, stored);
        QCOMPARE(record.value(field).toString(), stored);
        edit.bind(&record, {field});
        const QDateTime before = QDateTime::currentDateTime();
        edit.refresh();
        QCOMPARE(edit.dateTime().toString(kStamp), shown);
        if (limited) {
            QVERIFY(edit.maximumDateTime() >= before.addSecs(3599));
            QVERIFY(edit.maximumDateTime() <= QDateTime::currentDateTime().addSecs(3601));
        } else {
            QVERIFY(edit.maximumDateTime().date().year() > 9000);
        }
    }

    void unboundDateTimeEditorStaysSilent()
    {
        QWidget host;
        ZDateTimeEdit edit(&host);
        QVERIFY(!edit.isEnabled());
        ProbeRecord record;
        edit.setDataList({&record}, true); // no field names: not bound
        edit.setDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        edit.refresh();
        QVERIFY(!edit.isEnabled());
        QVERIFY(record.created.isEmpty());
    }

    // ---- validators ----

    void validators_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("state");
        const int inv = QValidator::Invalid, mid = QValidator::Intermediate, ok = QValidator::Acceptable;
        const double lo = -1e9, hi = 1e9;
        QTest::newRow("int 00") << false << lo << hi << "00" << 2 << inv;
        QTest::newRow("int 100") << false << lo << hi << "100" << 3 << ok;
        QTest::newRow("double 00") << true << lo << hi << "00" << 2 << inv;
        QTest::newRow("double 100") << true << lo << hi << "100" << 0 << ok;
        QTest::newRow("double 100, zero just typed") << true << lo << hi << "100" << 3 << mid;
        QTest::newRow("double empty") << true << lo << hi << "" << 0 << mid;
        QTest::newRow("double 1.0 after the zero") << true << lo << hi << "1.0" << 3 << mid;
        QTest::newRow("double 0. after the point") << true << lo << hi << "0." << 2 << mid;
        QTest::newRow("lone minus, negatives allowed") << true << lo << hi << "-" << 1 << mid;
        QTest::newRow("lone minus, bottom 0") << true << 0.0 << hi << "-" << 1 << inv;
        QTest::newRow("letters") << true << lo << hi << "ab" << 2 << inv;
        QTest::newRow("top itself") << true << 0.0 << 10.0 << "10" << 1 << ok;
        QTest::newRow("top, zero just typed") << true << 0.0 << 10.0 << "10" << 2 << mid;
        QTest::newRow("too many decimals") << true << 0.0 << 10.0 << "10.001" << 6 << inv;
        QTest::newRow("above top") << true << 0.0 << 10.0 << "11" << 2 << inv;
        QTest::newRow("bottom itself") << true << 1.5 << 10.0 << "1.5" << 3 << ok;
        QTest::newRow("below bottom") << true << 1.5 << 10.0 << "1.4" << 3 << inv;
    }

    void validators()
    {
        QFETCH(bool, decimal);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(int, state);
        std::unique_ptr<QValidator> validator;
        if (decimal) {
            auto *v = new ZDoubleValidator;
            v->setRange(bottom, top, 2);
            validator.reset(v);
        } else {
            validator.reset(new ZIntValidator);
        }
        QCOMPARE(int(validator->validate(input, pos)), state);
    }

    // ---- text boxes ----

    void textBoxRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("validator");
        QTest::newRow("int") << "count" << 11 << "ZIntValidator";
        QTest::newRow("double") << "ratio" << 15 << "ZDoubleValidator";
        QTest::newRow("text") << "title" << 40 << "";
        QTest::newRow("bool") << "enabled" << 40 << "";
    }

    void textBoxRules()
    {
        QFETCH(QString, field);
        QFETCH(int, maxLength);
        QFETCH(QString, validator);
        QWidget host;
        auto *box = new ZTextBox(&host);
        ProbeRecord record;
        box->bind(&record, {field});
        box->refresh();
        box->setValidation(QStringLiteral("Validation"));
        QCOMPARE(box->maxLength(), maxLength);
        QCOMPARE(box->validator() ? QString::fromLatin1(box->validator()->metaObject()->className())
                                  : QString(),
                 validator);
        QCOMPARE(box->findChildren<QValidator *>().size(), validator.isEmpty() ? 0 : 1);
        box->setValidation(QStringLiteral("Other"));
        QCOMPARE(box->findChildren<QValidator *>().size(), validator.isEmpty() ? 0 : 1);
        if (field == QLatin1String("count")) {
            QTest::keyClicks(box, QStringLiteral("00"));
            QCOMPARE(box->text(), QStringLiteral("0"));
        }
    }

    void textBoxLeavesRange_data()
    {
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // stored: what leaving the box writes into the field (emptied after typing)
        QTest::newRow("above maximum") << QVariant(1.0) << QVariant(10.0) << "12.500"
                                       << "10"
                                       << "10";
        QTest::newRow("below minimum") << QVariant(1.0) << QVariant(10.0) << "0.50"
                                       << "1"
                                       << "1";
        QTest::newRow("trailing zero") << QVariant(1.0) << QVariant(10.0) << "5.20"
                                       << "5.2"
                                       << "";
        QTest::newRow("whole below") << QVariant(3) << QVariant() << "2"
                                     << "3"
                                     << "3";
        QTest::newRow("whole at minimum") << QVariant(3) << QVariant() << "3"
                                          << "3"
                                          << "3";
        QTest::newRow("whole, no maximum") << QVariant(3) << QVariant() << "100"
                                           << "100"
                                           << "";
    }

    void textBoxLeavesRange()
    {
        QFETCH(QVariant, minimum);
        QFETCH(QVariant, maximum);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QWidget host;
        auto *box = new ZTextBox(&host);
        box->setValueRange(minimum, maximum);
        ProbeRecord record;
        box->bind(&record, {QStringLiteral("title")}); // text: no validator in the way
        box->refresh();
        QTest::keyClicks(box, typed);
        QCOMPARE(record.title, typed);
        record.title.clear();
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &leave);
        QCOMPARE(box->text(), shown);
        QCOMPARE(record.title, stored);
    }

    void textBoxShowsDecimals()
    {
        QWidget host;
        auto *box = new ZTextBox(&host);
        box->setDecimals(2);
        ProbeRecord record;
        record.ratio = 3.14159;
        box->bind(&record, {QStringLiteral("ratio")});
        box->refresh();
        QCOMPARE(box->text(), QStringLiteral("3.14"));
        QCOMPARE(record.ratio, 3.14159);
    }

    void textEditLimit_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("full, typed after ab") << "abcde" << 2 << "abcde" << 2;
        QTest::newRow("over-long load, typed near the start") << "abcdefgh" << 1 << "aXbcd" << 2;
    }

    void textEditLimit()
    {
        QFETCH(QString, loaded);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, cursorAfter);
        QWidget host;
        auto *edit = new ZTextEdit(&host);
        edit->setMaximumLength(5);
        ProbeRecord record;
        record.title = loaded;
        edit->bind(&record, {QStringLiteral("title")});
        edit->refresh();
        QCOMPARE(edit->toPlainText(), loaded);
        QTextCursor c = edit->textCursor();
        c.setPosition(cursor);
        edit->setTextCursor(c);
        QTest::keyClicks(edit, QStringLiteral("X"));
        QCOMPARE(edit->toPlainText(), kept);
        QCOMPARE(edit->textCursor().position(), cursorAfter);
        QCOMPARE(record.title, kept);
    }

    // ---- combo boxes ----

    void comboItems()
    {
        ZComboBox box(nullptr, false, -1);
        box.addItems({"a", "", "b"}, {1, 2, 3});
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemData(0), QVariant(1));
        QCOMPARE(box.itemData(1), QVariant(3));

        ZComboBox texts(nullptr, false, -1);
        texts.addItems({"a", "b", "c"}, {1, 2});
        QCOMPARE(texts.itemData(2), QVariant(QStringLiteral("c")));

        ZComboBox blank(nullptr, true, 0);
        blank.addItems({"a", "b"});
        blank.addItems({"c"});
        QCOMPARE(blank.count(), 4);
        QCOMPARE(blank.itemText(0), QString());
        blank.clearItems();
        QCOMPARE(blank.currentIndex(), -1);
        blank.addItems({"d"});
        QCOMPARE(blank.count(), 2);
        QCOMPARE(blank.itemText(0), QString());

        blank.setCurrentIndex(1);
        QVERIFY(!blank.selectData(QStringLiteral("zzz")));
        QCOMPARE(blank.currentIndex(), 1);
        QVERIFY(blank.selectData(QString()));
        QCOMPARE(blank.currentIndex(), 0);
    }

    void comboEditableTyping()
    {
        QWidget host;
        auto *box = new ZComboBox(&host, false, -1);
        box->addItems({"English", "Deutsch"}, {"en", "de"});
        box->setEditable(true);
        ProbeRecord record;
        box->bind(&record, {QStringLiteral("title")});
        box->refresh();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("english"));
        QCOMPARE(record.title, QStringLiteral("en"));
        QCOMPARE(box->currentIndex(), 0);

        // A value without item is shown as edit text; typing an unknown name stores nothing.
        record.title = QStringLiteral("xx");
        box->refresh();
        QCOMPARE(box->currentText(), QStringLiteral("xx"));
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("klingon"));
        QCOMPARE(record.title, QStringLiteral("xx"));
    }

    void comboNullFieldStoresDefault()
    {
        QWidget host;
        auto *box = new ZComboBox(&host, false, 1);
        box->addItems({"one", "two", "three"}, {1, 2, 3});
        ProbeRecord record;
        record.count = 3;
        box->bind(&record, {QStringLiteral("count")});
        box->refresh();
        QCOMPARE(box->currentIndex(), 2);
        record.count = Meta_Field_int::Null;
        box->refresh();
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(record.count, 2);
    }

    void colourBox_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("dark blue's hex name") << QColor(Qt::darkBlue).name() << 13;
        QTest::newRow("svg name") << "red" << 5;
        QTest::newRow("Qt constant name") << "Qt::darkBlue" << 13;
        QTest::newRow("Qt constant, other colour") << "Qt::gray" << 3;
        QTest::newRow("unknown Qt name") << "Qt::transparent" << -1;
        QTest::newRow("Qt inside text") << "my qt red" << -1;
        QTest::newRow("no colour") << "nonsense" << -1;
    }

    void colourBox()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QWidget host;
        auto *box = new ZColorComboBox(&host);
        QCOMPARE(box->count(), 17);
        QCOMPARE(box->itemIcon(0).pixmap(16, 12).toImage().pixelColor(8, 6), QColor(Qt::black));
        box->setCurrentIndex(0);
        ProbeRecord record;
        record.colour = stored;
        box->bind(&record, {QStringLiteral("colour")});
        box->refresh();
        QCOMPARE(box->currentIndex(), index);
    }
};

KELVARIN_TEST_MAIN(TestDataBoundEditors)
#include "tst_app_databound_editors.moc"
