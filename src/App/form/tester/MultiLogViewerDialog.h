#pragma once

#include <QDialog>

class MultiLogMonitorWidget;
class QPushButton;

// The window around the multi-log monitor, following the four log files of the data folder.
class MultiLogViewerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MultiLogViewerDialog(const QString &title, QWidget *parent = nullptr);
    ~MultiLogViewerDialog() override;

    MultiLogMonitorWidget *monitor() const { return m_widget; }

private:
    MultiLogMonitorWidget *m_widget = nullptr;
    QPushButton *m_closeButton = nullptr;
};
