#pragma once

#include <QString>

class QDialog;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The form both update prompts (desktop and firmware) are built from, by its object names: the
// headline, the content, the progress bar and the upgrade, ignore, hide and stop buttons.
struct UpgradePromptUi
{
    // Where the two prompts' forms differ.
    struct Variant
    {
        const char *objectName;
        const char *translationContext;
        const char *formTitle;
        bool compact;     // no grid spacing and 6 between the rows
        bool wrapContent; // the content label wraps its lines
    };

    QGridLayout *gridLayout = nullptr;
    QFrame *narrowFrame = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *lbNewVersion = nullptr;
    QFrame *line = nullptr;
    QScrollArea *contentArea = nullptr;
    QLabel *lbUpgradeContent = nullptr;
    QProgressBar *pbDownload = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *btnUpgrade = nullptr;
    QPushButton *btnIgnore = nullptr;
    QPushButton *btnHide = nullptr;
    QPushButton *btnStop = nullptr;

    void setupUi(QDialog *dialog, const Variant &variant);
    // The UI texts of the buttons and the window title; the offer shows only the upgrade and
    // ignore buttons.
    void prepareOffer(QDialog *dialog, const char *titleKey, const char *titleDefault);
    // The headline "发现新版本" followed by the version.
    void setVersion(const QString &version);
    // After the upgrade button: the download can be hidden or stopped.
    void showDownloadButtons();

    // A UI text by key with its default.
    static QString uiText(const char *key, const char *defaultText);
    // The question asked before a mandatory update's download is stopped.
    static QString forcedStopQuestion();
};
