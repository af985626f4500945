#include "form/dialog/LanguageDialog.h"

#include "QsLog.h"
#include "qui/control/SectionWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void LanguageDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("LanguageDialog"));
    dialog->resize(600, 300);
    dialog->setWindowTitle(QString());
    dialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    dialog->setProperty("canMove", true);
    vltMain = new QVBoxLayout(dialog);
    vltMain->setObjectName(QStringLiteral("vltMain"));
    vltMain->setSpacing(0);
    vltMain->setContentsMargins(0, 0, 0, 0);

    fmTitleBar = new QFrame(dialog);
    fmTitleBar->setObjectName(QStringLiteral("fmTitleBar"));
    fmTitleBar->setMinimumHeight(32);
    fmTitleBar->setAutoFillBackground(false);
    fmTitleBar->setStyleSheet(QStringLiteral("background-color: rgb(255, 159, 26);"));
    hltTitleBar = new QHBoxLayout(fmTitleBar);
    hltTitleBar->setObjectName(QStringLiteral("hltTitleBar"));
    hltTitleBar->setContentsMargins(0, 0, 0, 0);
    hltTitleBar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClose = new QPushButton(fmTitleBar);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(QIcon(QStringLiteral(":/resource/image/close_x2.png")));
    btnClose->setIconSize(QSize(14, 14));
    hltTitleBar->addWidget(btnClose);
    vltMain->addWidget(fmTitleBar);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    leKeyword = new QLineEdit(dialog);
    leKeyword->setObjectName(QStringLiteral("leKeyword"));
    leKeyword->setMinimumWidth(182);
    leKeyword->setMaximumWidth(182);
    leKeyword->setStyleSheet(QStringLiteral("background-color: rgb(229, 229, 229);"));
    horizontalLayout->addWidget(leKeyword);
    vltMain->addLayout(horizontalLayout);
    vltMain->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    vltMain->setStretch(1, 1);

    QMetaObject::connectSlotsByName(dialog);
}

LanguageDialog::LanguageDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(ui.leKeyword, &QLineEdit::textChanged, this, &LanguageDialog::leKeyword_textChanged);
}

LanguageDialog::~LanguageDialog() = default;

void LanguageDialog::addLanguageSection(QString title, QStringList keys)
{
    addSection(title, Languages::get()->languageParamsOfType(0, keys));
}

void LanguageDialog::addSection(QString title, QVector<Languages::LanguageParam *> params)
{
    auto *section = new SectionWidget(this);
    section->setLineHidden(true);
    if (!sections.isEmpty())
        sections.last()->setLineHidden(false);
    sections.append(section);
    section->setColumnCount(4);
    section->setTitle(title);

    QVector<Languages::LanguageParam> copies;
    QStringList labels;
    QVariantList datas;
    for (const Languages::LanguageParam *param : params) {
        copies << *param;
        labels << param->displayName;
        datas << QVariant(param->language);
    }
    sectionParams.append(copies);
    section->addOptions(labels, datas);
    ui.vltMain->insertWidget(ui.vltMain->count() - 1, section);
    connect(section, &SectionWidget::labelSelected, this, &LanguageDialog::sectionWidget_labelSelected);
}

void LanguageDialog::leKeyword_textChanged(QString text)
{
    for (SectionWidget *section : qAsConst(sections))
        section->filterOptions(text);
}

void LanguageDialog::sectionWidget_labelSelected(QString label, QVariant data)
{
    const QString key = data.toString();
    // The entry comes from the list the clicked section was built from.
    Languages::LanguageParam *chosen = nullptr;
    const int index = sections.indexOf(qobject_cast<SectionWidget *>(sender()));
    if (index >= 0) {
        for (Languages::LanguageParam &param : sectionParams[index]) {
            if (param.language == key && param.displayName == label) {
                chosen = &param;
                break;
            }
        }
    }
    if (!chosen)
        QLOG_WARN() << "LanguageDialog: no entry for the chosen language" << key;
    emit lanuageSelected(key, chosen);
    close();
}

void LanguageDialog::on_btnClose_clicked(bool)
{
    close();
}
