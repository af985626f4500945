#pragma once

#include "form/dialog/UpgradePromptUi.h"

#include <QDialog>
#include <QString>

#include <functional>

using FirmwareUpgradeDialogUi = UpgradePromptUi;

// The prompt that offers a newer device firmware, starts, ignores or stops its download and
// shows the progress of the update. Its buttons work on FirmwareUpgradeHelper.
class FirmwareUpgradeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirmwareUpgradeDialog(QWidget *parent = nullptr);
    ~FirmwareUpgradeDialog() override;

    void setNewVersion(QString version, bool forced, QString title, QString content);
    // The device whose offer the prompt shows and downloads (empty: the last announced one).
    void setDeviceKey(const QString &key) { m_deviceKey = key; }
    QString deviceKey() const { return m_deviceKey; }
    void showError(QString message);
    // 0..100; 100 closes the prompt as accepted; a negative value shows the update's failure.
    void setProgress(int value);

    bool isForced() const { return m_forced; }
    QString version() const { return m_version; }
    int progress() const { return m_progress; }
    const FirmwareUpgradeDialogUi &form() const { return ui; }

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
    FirmwareUpgradeDialogUi ui;
    bool m_forced = false;
    QString m_version;
    QString m_deviceKey;
    int m_progress = -1;
    Scheduler m_schedule;
};
