#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class LogMonitorWidget;
class QPushButton;

// A plain window around the log monitor for one text file, with a close button; named filter
// sources can be given to its monitor.
class LogViewerDialog : public QDialog
{
    Q_OBJECT
public:
    LogViewerDialog(QString title, QString filePath, QWidget *parent = nullptr);

    void addLogSource(QString name, QString filter);
    void clearLogSources();
    QMap<QString, QString> logSources() const;
    // Replaces the sources by the map's entries, in key order.
    void setLogSources(QMap<QString, QString> sources);

    LogMonitorWidget *monitor() const { return logWidget; }
    QPushButton *closeBtn() const { return closeButton; }

private:
    LogMonitorWidget *logWidget = nullptr;
    QPushButton *closeButton = nullptr;
    QString filePath;
};
