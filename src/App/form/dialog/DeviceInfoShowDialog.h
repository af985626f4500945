#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The widgets of the device information dialog, by their object names.
struct DeviceInfoShowDialogUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *ItemLabel = nullptr;
    QPushButton *copyBtn = nullptr;
    QLabel *titleLabel_code = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *ItemLabel_code = nullptr;
    QPushButton *copyBtn_code = nullptr;

    void setupUi(QDialog *dialog);
};

// Shows a device's serial number and its three-in-one code, each with a copy button. Closing
// only hides it.
class DeviceInfoShowDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceInfoShowDialog(QWidget *parent = nullptr);
    ~DeviceInfoShowDialog() override;

    void setDeviceSn(QString title, QString value);
    void setCode(QString title, QString value);

    const DeviceInfoShowDialogUi &form() const { return ui; }

private slots:
    void onCopyClicked();
    void onCodeCopyClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DeviceInfoShowDialogUi ui;
};
