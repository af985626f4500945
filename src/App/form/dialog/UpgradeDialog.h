#pragma once

#include "form/dialog/UpgradePromptUi.h"

#include <QDialog>
#include <QString>

#include <functional>

using UpgradeDialogUi = UpgradePromptUi;

// The prompt that offers a new desktop version: it starts, hides or stops the download of the
// installer or ignores the version for good. A mandatory version can neither be ignored nor
// closed, and stopping its download ends the program.
class UpgradeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UpgradeDialog(QWidget *parent = nullptr);
    ~UpgradeDialog() override;

    void showNewVersion(QString version, bool isMandatory, QString title, QString content);
    // Shows the progress bar with the percent (0..100); the window's visibility is left alone.
    void setDownloadProgress(int percent);

    bool mandatory() const { return isMandatory; }
    const UpgradeDialogUi &form() const { return ui; }

    // The download the buttons start and stop (UpgradeHelper's unless replaced).
    struct Downloads
    {
        std::function<void()> start;
        std::function<void()> stop;
    };
    void setDownloads(Downloads downloads) { m_downloads = std::move(downloads); }
    // Runs a job after a delay in milliseconds (a single-shot timer unless replaced).
    using Scheduler = std::function<void(int, std::function<void()>)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

public slots:
    void on_btnUpgrade_clicked(bool checked);
    void on_btnHide_clicked(bool checked);
    void on_btnStop_clicked(bool checked);
    void on_btnIgnore_clicked(bool checked);
    void reject() override;

private:
    UpgradeDialogUi ui;
    bool isMandatory = false;
    QString version;
    Downloads m_downloads;
    Scheduler m_schedule;
};
