#include "form/floating/TextWidget.h"

#include "QsLog.h"
#include "util/IconHelper.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>

TextWidget::TextWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_gridLayout(new QGridLayout(this)), m_lblTitle(new QLabel(this)), m_pbClose(new QPushButton(this)),
      m_teText(new QTextEdit(this))
{
    setObjectName(QStringLiteral("TextWidget"));
    resize(400, 203);
    setMinimumWidth(400);
    setMaximumWidth(400);
    setProperty("canMove", true);
    setEnabled(false);

    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setText(tr("Label"));
    m_lblTitle->setContentsMargins(10, 10, 10, 10);
    m_pbClose->setObjectName(QStringLiteral("pbClose"));
    m_pbClose->setFixedSize(32, 32);
    m_pbClose->setStyleSheet(QStringLiteral("color:#cccccc"));
    IconHelper::setIcon(m_pbClose, QChar(0xEB83), 18);
    m_teText->setObjectName(QStringLiteral("teText"));
    m_teText->setMinimumWidth(400);
    m_teText->setFocusPolicy(Qt::NoFocus);
    m_teText->setReadOnly(true);
    m_teText->setUndoRedoEnabled(false);
    m_teText->setAcceptRichText(false);
    m_teText->setStyleSheet(QStringLiteral("font: 10pt \"Microsoft YaHei UI\";\ncolor: rgb(0, 0, 0);"));
    m_gridLayout->addWidget(m_lblTitle, 0, 0);
    m_gridLayout->addWidget(m_pbClose, 0, 1);
    m_gridLayout->addWidget(m_teText, 1, 0, 1, 2);
    QMetaObject::connectSlotsByName(this);
}

void TextWidget::setTitle(const QString &title)
{
    m_lblTitle->setText(title);
}

void TextWidget::appendText(const QString &text)
{
    m_teText->insertPlainText(text);
}

void TextWidget::setText(const QString &text)
{
    if (text.isEmpty()) {
        m_teText->clear();
        return;
    }
    const QRect box = QFontMetrics(m_teText->font()).boundingRect(text);
    const int lines = (box.width() - 1 + 400) / 400;
    const int height = lines * (box.height() + 18) + 50;
    m_teText->setFixedHeight(height);
    setFixedHeight(height);
    m_teText->setPlainText(text);
}

void TextWidget::on_pbClose_clicked()
{
    QLOG_DEBUG() << "on_pbClose_clicked";
    close();
}

void TextWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TextWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    background.setAlpha(200);
    painter.fillRect(rect(), background);
}
