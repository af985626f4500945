#include "form/dialog/LogViewerDialog.h"

#include "form/tester/LogMonitorWidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

LogViewerDialog::LogViewerDialog(QString title, QString path, QWidget *parent)
    : QDialog(parent), filePath(path)
{
    setWindowTitle(title);
    setMinimumSize(800, 600);
    auto *layout = new QVBoxLayout(this);
    logWidget = new LogMonitorWidget(this);
    layout->addWidget(logWidget);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    closeButton = new QPushButton(tr("关闭"), this);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &LogViewerDialog::accept);

    logWidget->addLogFile(title, filePath);
    logWidget->reloadCurrentLog();
    logWidget->setControlsVisible(false);
}

void LogViewerDialog::addLogSource(QString name, QString filter)
{
    logWidget->addFilterPreset(name, filter);
}

void LogViewerDialog::clearLogSources()
{
    logWidget->clearFilterPresets();
}

QMap<QString, QString> LogViewerDialog::logSources() const
{
    return logWidget->filterPresets();
}

void LogViewerDialog::setLogSources(QMap<QString, QString> sources)
{
    clearLogSources();
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        addLogSource(it.key(), it.value());
}
