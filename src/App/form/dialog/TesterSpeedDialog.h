#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SpeedTestInterface;

struct TesterSpeedDialogUi
{
    QLabel *label = nullptr;
    QPlainTextEdit *teServerList = nullptr;
    QPushButton *pbChooseServer = nullptr;
    QLineEdit *leBestServer = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *leAppServer = nullptr;
    QPushButton *pbTestServer = nullptr;
    QLabel *lbResult = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

// The developer's server speed test: hands the server list (split at ";") to the speed-test
// plug-in to choose the best server, and the application server to check whether it is usable,
// and shows the answers. The plug-in's answers are connected once, before the first call; a
// plug-in that cannot be loaded is reported as unavailable.
class TesterSpeedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterSpeedDialog(QWidget *parent = nullptr);
    ~TesterSpeedDialog() override;

    static constexpr int tipMs = 2000;

private slots:
    void on_pbChooseServer_clicked();
    void on_pbTestServer_clicked();
    void onBestServer(QString server);
    void onServerUsable(bool usable);

private:
    // The loaded plug-in with its answers connected to this dialog; null (reported) when the
    // plug-in cannot be loaded.
    SpeedTestInterface *plugin();

    TesterSpeedDialogUi *ui;
};
