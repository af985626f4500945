#pragma once

#include "config/language/Languages.h"

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionWidget;

// The widgets of the language picker, by their object names.
struct LanguageDialogUi
{
    QVBoxLayout *vltMain = nullptr;
    QFrame *fmTitleBar = nullptr;
    QHBoxLayout *hltTitleBar = nullptr;
    QPushButton *btnClose = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLineEdit *leKeyword = nullptr;

    void setupUi(QDialog *dialog);
};

// A frameless, always-on-top picker of one language of the catalogue: titled sections of
// language names, narrowed together by a keyword; a click reports the language and closes.
// The sections keep copies of their entries: the catalogue may replace its rows while the
// dialog is open (a UI language change).
class LanguageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LanguageDialog(QWidget *parent = nullptr);
    ~LanguageDialog() override;

    // A section of the engine-type-0 entries named by keys (all of them when keys is empty).
    void addLanguageSection(QString title, QStringList keys);
    void addSection(QString title, QVector<Languages::LanguageParam *> params);

    QVector<SectionWidget *> sectionWidgets() const { return sections; }
    const LanguageDialogUi &form() const { return ui; }

signals:
    // lang: the dialog's copy of the clicked entry, valid during the call.
    void lanuageSelected(QString key, Languages::LanguageParam *lang);

private slots:
    void sectionWidget_labelSelected(QString label, QVariant data);
    void leKeyword_textChanged(QString text);
    void on_btnClose_clicked(bool checked);

private:
    LanguageDialogUi ui;
    QVector<SectionWidget *> sections;
    // Copies of the entries of each section, index for index with sections.
    QVector<QVector<Languages::LanguageParam>> sectionParams;
};
