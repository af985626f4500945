#include "qui/control/CheckBoxItem.h"

#include "qui/control/ClickableLabel.h"
#include "qui/control/InfoLabel.h"
#include "util/IconHelper.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpacerItem>

CheckBoxItem::CheckBoxItem(QWidget *parent) : QWidget(parent)
{
    initWidgetKitResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CheckBoxItem"));
    resize(433, 22);
    setMinimumHeight(20);
    setMaximumHeight(40);
    setWindowTitle(QString());
    m_hlt = new QHBoxLayout(this);
    m_hlt->setObjectName(QStringLiteral("hlt"));
    m_hlt->setContentsMargins(0, 0, 0, 0);
    m_cbItem = new QCheckBox(this);
    m_cbItem->setObjectName(QStringLiteral("cbItem"));
    m_hlt->addWidget(m_cbItem);
    m_spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_hlt->addItem(m_spacer);
    connect(m_cbItem, &QCheckBox::stateChanged, this, &CheckBoxItem::checkBoxStateChanged);
}

void CheckBoxItem::setText(const QString &text)
{
    m_cbItem->setText(text);
}

void CheckBoxItem::hideCheckBox()
{
    m_cbItem->hide();
}

void CheckBoxItem::insertBeforeSpacer(QWidget *widget)
{
    m_hlt->insertWidget(m_hlt->indexOf(m_spacer), widget);
}

ClickableLabel *CheckBoxItem::addLabel(const QString &text)
{
    label = new ClickableLabel(this);
    label->setText(text);
    insertBeforeSpacer(label);
    connect(label, &ClickableLabel::clicked, this, &CheckBoxItem::clickableLabelClick);
    return label;
}

InfoLabel *CheckBoxItem::addInfoLabel(const QString &tip, int tipDuration)
{
    auto *info = new InfoLabel(this);
    info->setPixmap(QPixmap(QStringLiteral(":/resource/image/info-circle-filled.png")));
    info->setFixedSize(19, 19);
    info->setToolTip(tip);
    info->setToolTipDuration(tipDuration);
    insertBeforeSpacer(info);
    return info;
}

void CheckBoxItem::checkBoxStateChanged(int state)
{
    emit checkItem_checkStateChanged(state);
}

void CheckBoxItem::clickableLabelClick(QMouseEvent *e)
{
    emit checkItem_labelClick(e);
}
