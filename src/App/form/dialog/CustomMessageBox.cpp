#include "form/dialog/CustomMessageBox.h"

#include "LangHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CustomMessageBox::CustomMessageBox(QString text, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("提示"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(300, 150);

    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(text, this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    auto *buttons = new QHBoxLayout();
    m_ok = new QPushButton(LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")), this);
    m_cancel =
        new QPushButton(LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { choose(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { choose(false); });
}

QString CustomMessageBox::text() const
{
    return m_label->text();
}

void CustomMessageBox::choose(bool accepted)
{
    emit resultChosen(accepted);
    close();
}
