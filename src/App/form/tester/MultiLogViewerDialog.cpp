#include "form/tester/MultiLogViewerDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "form/tester/MultiLogMonitorWidget.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MultiLogViewerDialog::MultiLogViewerDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumSize(1000, 700);
    auto *layout = new QVBoxLayout(this);
    m_widget = new MultiLogMonitorWidget(this);
    layout->addWidget(m_widget);

    const QString logDir = AppHelper::GetAppDataPath() + QStringLiteral("/logs/");
    QLOG_DEBUG().noquote().nospace() << QStringLiteral("logDir - ") + logDir;
    m_widget->addLogFile(QStringLiteral("log"), logDir + QStringLiteral("log.txt"));
    m_widget->addLogFile(QStringLiteral("error"), logDir + QStringLiteral("error.txt"));
    m_widget->addLogFile(QStringLiteral("info"), logDir + QStringLiteral("info.txt"));
    m_widget->addLogFile(QStringLiteral("debug"), logDir + QStringLiteral("debug.txt"));

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    const QString language = Configurations::get()->snapshot().language;
    const bool chinese = language.contains(QLatin1String("zh"), Qt::CaseInsensitive) ||
                         language.contains(QLatin1String("cht"), Qt::CaseInsensitive);
    m_closeButton->setText(chinese ? QStringLiteral("关闭") : QStringLiteral("Close"));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
}

MultiLogViewerDialog::~MultiLogViewerDialog()
{
    QLOG_DEBUG().noquote().nospace() << "MultiLogViewerDialog destroyed";
}
