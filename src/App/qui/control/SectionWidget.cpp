#include "qui/control/SectionWidget.h"

#include "qui/control/ClickableLabel.h"

#include "QsLog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

SectionWidget::SectionWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SectionWidget"));
    resize(400, 300);
    setWindowTitle(QString());
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(5);
    m_verticalLayout->setContentsMargins(20, 0, 20, 20);
    m_lbSectionTitle = new QLabel(this);
    m_lbSectionTitle->setObjectName(QStringLiteral("lbSectionTitle"));
    m_lbSectionTitle->setText(QStringLiteral("Title"));
    m_verticalLayout->addWidget(m_lbSectionTitle);
    m_gridFrame = new QFrame(this);
    m_gridFrame->setObjectName(QStringLiteral("gridFrame"));
    m_glt = new QGridLayout(m_gridFrame);
    m_glt->setObjectName(QStringLiteral("glt"));
    m_glt->setSpacing(15);
    m_glt->setContentsMargins(0, 0, 0, 0);
    m_verticalLayout->addWidget(m_gridFrame, 1);
    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_verticalLayout->addWidget(m_line);
}

void SectionWidget::setTitle(const QString &title)
{
    m_lbSectionTitle->setText(title);
}

void SectionWidget::setLineHidden(bool hidden)
{
    m_line->setHidden(hidden);
}

void SectionWidget::placeInGrid(QWidget *widget)
{
    const int n = m_glt->count();
    m_glt->addWidget(widget, n / columnCount, n % columnCount);
}

void SectionWidget::addOptions(const QStringList &labels, const QVariantList &datas)
{
    if (!datas.isEmpty() && datas.size() != labels.size()) {
        QLOG_WARN() << "SectionWidget addOptions 传入参数labels  和 datas 数量不一致!";
        return;
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto *label = new ClickableLabel(this);
        m_options.append(label);
        if (!datas.isEmpty())
            label->setCustomData(datas.at(i));
        label->setText(labels.at(i));
        placeInGrid(label);
        connect(label, &ClickableLabel::clicked, this, &SectionWidget::label_clicked);
    }
}

void SectionWidget::addOptionWidget(QWidget *widget)
{
    placeInGrid(widget);
}

void SectionWidget::filterOptions(const QString &keyword)
{
    for (int i = 0; i < m_glt->count(); ++i) {
        auto *label = qobject_cast<ClickableLabel *>(m_glt->itemAt(i)->widget());
        if (!label)
            continue;
        label->setVisible(keyword.isEmpty() || label->text().contains(keyword, Qt::CaseSensitive));
    }
}

void SectionWidget::label_clicked(QMouseEvent *)
{
    if (auto *label = qobject_cast<ClickableLabel *>(sender()))
        emit labelSelected(label->text(), label->customData());
}
