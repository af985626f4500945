#include "TestMain.h"
#include "config/language/Languages.h"
#include "form/dialog/LanguageDialog.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/SectionWidget.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace KelvarinTest;

namespace {

// A reported choice: the key and what the reported entry held during the call.
struct Choice
{
    QString key;
    QString language;
    QString displayName;
};

Choice choiceOf(const QString &key, const Languages::LanguageParam *lang)
{
    return Choice{key, lang ? lang->language : QString(), lang ? lang->displayName : QString()};
}

QFrame *separator(SectionWidget *section)
{
    return section->findChild<QFrame *>(QStringLiteral("line"));
}

} // namespace

// The language picker, offscreen: sections of the catalogue and of given entries.
class TestLanguageDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (int i = 0; i < 6; ++i) {
            auto param = std::make_unique<Languages::LanguageParam>();
            param->language = QStringLiteral("code%1").arg(i);
            param->displayName = QStringLiteral("语言%1").arg(i);
            param->engineType = 0;
            m_params.push_back(std::move(param));
        }
    }

    void form()
    {
        LanguageDialog dialog;
        QCOMPARE(dialog.size(), QSize(600, 300));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(dialog.property("canMove").toBool(), true);
        QCOMPARE(dialog.form().leKeyword->minimumWidth(), 182);
        QCOMPARE(dialog.form().leKeyword->maximumWidth(), 182);
        QVERIFY(!dialog.form().btnClose->icon().isNull());
    }

    void sectionsStackWithLinesBetween()
    {
        LanguageDialog dialog;
        dialog.addSection(QStringLiteral("A"), {m_params[0].get(), m_params[1].get()});
        dialog.addSection(QStringLiteral("B"), {m_params[2].get()});
        dialog.addSection(QStringLiteral("C"), {m_params[3].get(), m_params[4].get(), m_params[5].get()});
        dialog.show();
        const QVector<SectionWidget *> sections = dialog.sectionWidgets();
        QCOMPARE(sections.size(), 3);
        QVERIFY(!separator(sections[0])->isHidden());
        QVERIFY(!separator(sections[1])->isHidden());
        QVERIFY(separator(sections[2])->isHidden());
        QVBoxLayout *main = dialog.form().vltMain;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(main->indexOf(sections[i]), 2 + i);
        QVERIFY(main->itemAt(main->count() - 1)->spacerItem());
        QCOMPARE(sections[2]->options().size(), 3);
        QCOMPARE(sections[2]->options().at(1)->text(), QStringLiteral("语言4"));
    }

    void keywordNarrowsEverySection()
    {
        LanguageDialog dialog;
        dialog.addSection(QStringLiteral("A"), {m_params[0].get(), m_params[1].get()});
        dialog.addSection(QStringLiteral("B"), {m_params[2].get(), m_params[3].get()});
        dialog.show();
        auto shown = [&dialog] {
            QStringList names;
            for (SectionWidget *section : dialog.sectionWidgets()) {
                for (ClickableLabel *option : section->options()) {
                    if (!option->isHidden())
                        names << option->text();
                }
            }
            return names;
        };
        QTest::keyClicks(dialog.form().leKeyword, QStringLiteral("nothing"));
        QCOMPARE(shown(), QStringList());
        dialog.form().leKeyword->setText(QStringLiteral("言3"));
        QCOMPARE(shown(), QStringList{QStringLiteral("语言3")});
        dialog.form().leKeyword->clear();
        QCOMPARE(shown(), (QStringList{"语言0", "语言1", "语言2", "语言3"}));
    }

    // A click reports the entry of the clicked section's own list, once, and closes the dialog.
    void clickReportsTheEntryAndCloses()
    {
        LanguageDialog dialog;
        dialog.addSection(QStringLiteral("A"), {m_params[0].get(), m_params[1].get()});
        dialog.addSection(QStringLiteral("B"), {m_params[2].get()});
        QList<Choice> choices;
        connect(&dialog, &LanguageDialog::lanuageSelected, this,
                [&choices](QString key, Languages::LanguageParam *lang) { choices << choiceOf(key, lang); });
        dialog.show();
        QTest::mouseClick(dialog.sectionWidgets()[0]->options()[1], Qt::LeftButton);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().key, QStringLiteral("code1"));
        QCOMPARE(choices.first().language, m_params[1]->language);
        QCOMPARE(choices.first().displayName, m_params[1]->displayName);
        QVERIFY(!dialog.isVisible());
    }

    void closeReportsNothing()
    {
        LanguageDialog dialog;
        dialog.addSection(QStringLiteral("A"), {m_params[0].get()});
        int choices = 0;
        connect(&dialog, &LanguageDialog::lanuageSelected, this, [&choices] { ++choices; });
        dialog.show();
        QTest::mouseClick(dialog.form().btnClose, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(choices, 0);
    }

    // Catalogue sections: every engine-type-0 entry without keys, else the entries of the keys;
    // a click on a catalogue entry reports that entry.
    void catalogueSections()
    {
        const QVector<Languages::LanguageParam *> all = Languages::get()->languageParamsOfType(0, {});
        QVERIFY(all.size() > 2);
        LanguageDialog dialog;
        dialog.addLanguageSection(QStringLiteral("全部"), {});
        QCOMPARE(dialog.sectionWidgets()[0]->options().size(), all.size());
        const QStringList keys{QStringLiteral("0-") + all[2]->paramText(),
                               QStringLiteral("0-") + all[0]->paramText()};
        dialog.addLanguageSection(QStringLiteral("常用"), keys);
        const QVector<ClickableLabel *> picked = dialog.sectionWidgets()[1]->options();
        QCOMPARE(picked.size(), 2);
        // The catalogue hands the named entries in its own order.
        QCOMPARE(picked[0]->text(), all[0]->displayName);
        QCOMPARE(picked[1]->text(), all[2]->displayName);

        QList<Choice> choices;
        connect(&dialog, &LanguageDialog::lanuageSelected, this,
                [&choices](QString key, Languages::LanguageParam *lang) { choices << choiceOf(key, lang); });
        dialog.show();
        QTest::mouseClick(picked[1], Qt::LeftButton);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().key, all[2]->language);
        QCOMPARE(choices.first().language, all[2]->language);
        QCOMPARE(choices.first().displayName, all[2]->displayName);
    }

    // The catalogue replaces its rows while the dialog is open (a UI language change): a click
    // still reports the entry the section was built from.
    void entriesOutliveACatalogueChange()
    {
        Languages catalogue;
        const QVector<Languages::LanguageParam *> rows = catalogue.languageParamsOfType(0, {});
        QVERIFY(rows.size() > 2);
        const Languages::LanguageParam shown = *rows[1];
        LanguageDialog dialog;
        dialog.addSection(QStringLiteral("A"), rows);
        QList<Choice> choices;
        connect(&dialog, &LanguageDialog::lanuageSelected, this,
                [&choices](QString key, Languages::LanguageParam *lang) { choices << choiceOf(key, lang); });
        dialog.show();
        catalogue.rebuildTable();
        QTest::mouseClick(dialog.sectionWidgets()[0]->options()[1], Qt::LeftButton);
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().key, shown.language);
        QCOMPARE(choices.first().language, shown.language);
        QCOMPARE(choices.first().displayName, shown.displayName);
    }

private:
    std::vector<std::unique_ptr<Languages::LanguageParam>> m_params;
};

KELVARIN_TEST_MAIN(TestLanguageDialog)
#include "tst_app_language_dialog.moc"
