#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The widgets of the firmware prompt, by their object names.
struct FirmwareUpgradeDialogUi
{
    QGridLayout *gridLayout = nullptr;
    QFrame *narrowFrame = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *lbNewVersion = nullptr;
    QFrame *line = nullptr;
    QLabel *lbUpgradeContent = nullptr;
    QProgressBar *pbDownload = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *btnUpgrade = nullptr;
    QPushButton *btnIgnore = nullptr;
    QPushButton *btnHide = nullptr;
    QPushButton *btnStop = nullptr;

    void setupUi(QDialog *dialog);
};

// The prompt that offers a newer device firmware, starts, ignores or stops its download and
// shows the progress of the update. Its buttons work on FirmwareUpgradeHelper.
class FirmwareUpgradeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirmwareUpgradeDialog(QWidget *parent = nullptr);
    ~FirmwareUpgradeDialog() override;

    void setNewVersion(QString version, bool forced, QString title, QString content);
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
    int m_progress = -1;
    Scheduler m_schedule;
};
