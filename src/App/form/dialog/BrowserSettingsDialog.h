#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The widgets of the browser settings dialog, by their object names.
struct BrowserSettingsDialogUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *BrowserSettingwidget = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *setGpuEnablelbel = nullptr;
    QCheckBox *isEnableGpuCheckBox = nullptr;
    QWidget *buttonsWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;

    void setupUi(QDialog *dialog);
};

// Switches the embedded browser's GPU acceleration: the caller fills paramMap ("enableGpu" "1"
// or "0") and calls loadEnableGpu; OK sends the map back through updateBrowserSetting.
class BrowserSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BrowserSettingsDialog(QWidget *parent = nullptr);
    ~BrowserSettingsDialog() override;

    // Checks the box exactly when "enableGpu" reads as a non-zero decimal; without the key the
    // box keeps its state.
    void loadEnableGpu();

    const BrowserSettingsDialogUi &form() const { return ui; }

    QMap<QString, QString> paramMap;

signals:
    void updateBrowserSetting(QMap<QString, QString> paramMap);

private:
    void okClicked();

    BrowserSettingsDialogUi ui;
};
