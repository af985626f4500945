#include "qui/control/IconCheckBoxItem.h"

#include "qui/control/ImageSwitch.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

IconCheckBoxItem::IconCheckBoxItem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IconCheckBoxItem"));
    resize(484, 40);
    setMinimumSize(0, 40);
    setWindowTitle(QString());

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_hlt2 = new QHBoxLayout;
    m_hlt2->setObjectName(QStringLiteral("hlt2"));
    m_hlt2->setSpacing(12);
    m_lbAppIcon = new QLabel(this);
    m_lbAppIcon->setObjectName(QStringLiteral("lbAppIcon"));
    m_lbAppIcon->setMinimumSize(24, 24);
    m_hlt2->addWidget(m_lbAppIcon);
    m_lbAppName = new QLabel(this);
    m_lbAppName->setObjectName(QStringLiteral("lbAppName"));
    m_lbAppName->setText(QStringLiteral("TextLabel"));
    m_hlt2->addWidget(m_lbAppName);
    m_hlt2->addItem(new QSpacerItem(382, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cbEnable = new ImageSwitch(this);
    m_cbEnable->setObjectName(QStringLiteral("cbEnable"));
    m_cbEnable->setMinimumSize(40, 20);
    m_hlt2->addWidget(m_cbEnable);
    m_verticalLayout->addLayout(m_hlt2);

    connect(
        m_cbEnable, &ImageSwitch::checkedChanged, this,
        [this](bool checked) { emit checkedChanged(checked, m_iconPath, m_lbAppName->text()); },
        Qt::DirectConnection);
}

void IconCheckBoxItem::setData(const QString &iconPath, const QString &label, bool enabled, QSize iconSize)
{
    m_iconPath = iconPath;
    m_lbAppIcon->setFixedSize(iconSize);
    const QFileInfo info(iconPath);
    if (info.isFile() && info.isExecutable()) {
        const QIcon icon = QFileIconProvider().icon(info);
        m_lbAppIcon->setPixmap(icon.pixmap(icon.actualSize(iconSize), QIcon::Normal, QIcon::Off));
    } else {
        const QPixmap picture(iconPath);
        if (picture.isNull())
            m_lbAppIcon->clear();
        else
            m_lbAppIcon->setPixmap(picture.scaled(iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_lbAppName->setText(label);
    m_cbEnable->setEnabled(enabled);
}

QString IconCheckBoxItem::label() const
{
    return m_lbAppName->text();
}
