#pragma once

#include "PackageMode.h"

#include <QDialog>
#include <QFileInfo>
#include <QString>

#include <memory>

class LogFollower;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;
class QTimer;
class QVBoxLayout;

struct PakageHelperDialogUi
{
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *lbDeviceInfo = nullptr;
    QLabel *lbTemp = nullptr;
    QLabel *lbProductInfo = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *btnCleanResource = nullptr;
    QPushButton *btnRetrieveResource = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QPushButton *btnCheckFolder = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QListView *listView = nullptr;

    void setupUi(QDialog *dialog);
};

// The package helper's window: the device a command line names (or the current one), three
// actions on the language resources and a live view of the tail of the main log.
class PakageHelperDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PakageHelperDialog(QWidget *parent = nullptr);
    ~PakageHelperDialog() override;

    // The windowless pull: looks the device up (usage page 0xff03), switches the language
    // requests to package mode and sends the application languages, the device pages' languages
    // and the tenant's catalogues. done hears, once per request kind, whether it and everything
    // it started succeeded. An unknown device shows the box, sends nothing and throws.
    static void pullResources(const QString &vid, const QString &pid, const QString &model,
                              const QString &tenantName, const std::function<void(bool ok)> &done = {});

    // Stores and shows the command-line device, then looks it up.
    void findConfiguredDevice(const QString &vid, const QString &pid, const QString &model,
                              const QString &usagePage, const QString &tenantName);

    // The folder the device pages' languages of the current device go to: the chosen tab's page
    // folder or the product's folder, each + "/lang"; else html + "/device/lang/local.js".
    static QString deviceLanguageLocation();

    static constexpr int logLines = 1000;
    static constexpr int logCheckMs = 1000;

public slots:
    void on_btnCleanResource_clicked();
    void on_btnRetrieveResource_clicked();
    void on_btnCheckFolder_clicked();

private slots:
    void checkLogFile();
    void reloadLog();

private:
    PakageHelperDialogUi *ui;
    QStringListModel *logModel;
    QFileInfo logFileInfo;
    QString vid;
    QString pid;
    QString model;
    QString usagePage;
    QString tenantName;
    QTimer *m_logTimer;
    std::unique_ptr<LogFollower> m_follower;
};

// The package helper the program's start-up hands to PackageMode::run.
class PakageHelper : public IPackageHelper
{
public:
    void pullResources(const QString &vid, const QString &pid, const QString &model,
                       const QString &tenantName) override;
    // Failed requests plus those not answered yet.
    int failedRequests() const override;
    // Stops the language worker: packs not stored by then have failed.
    void finishPull() override;
    QWidget *createDialog(const CommandLine &commandLine) override;

    static constexpr int workerStopMs = 5000;

private:
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
    std::shared_ptr<int> m_failed = std::make_shared<int>(0);
};
