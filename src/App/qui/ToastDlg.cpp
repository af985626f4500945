#include "qui/ToastDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

ToastDlg::ToastDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ToastDlg"));
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));

    m_labText = new QLabel(this);
    m_labText->setObjectName(QStringLiteral("labText"));
    m_labText->setStyleSheet(QStringLiteral("color: white; background:transparent"));
    // Tips carry texts of servers and pages: never interpreted as markup.
    m_labText->setTextFormat(Qt::PlainText);
    m_labText->setWordWrap(false);
    layout->addWidget(m_labText, 1);

    m_labClose = new QLabel(this);
    m_labClose->setObjectName(QStringLiteral("labClose"));
    m_labClose->setStyleSheet(QStringLiteral("background:transparent"));
    m_labClose->installEventFilter(this);
    layout->addWidget(m_labClose, 0);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("提示!"));
}

void ToastDlg::setText(const QString &text)
{
    m_labText->setText(text);
}

QString ToastDlg::text() const
{
    return m_labText->text();
}

bool ToastDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_labClose && event->type() == QEvent::MouseButtonRelease)
        accept();
    return QDialog::eventFilter(watched, event);
}
