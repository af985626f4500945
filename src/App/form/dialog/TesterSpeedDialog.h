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
// and shows the answers. The dialog tests through a speed-test object of its own, made from the
// plug-in's class on the first call, so its answers reach the dialog only and never the program's
// server choice; a plug-in that cannot be loaded or cannot make one is reported as unavailable.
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
    // The dialog's own speed-test object, its answers connected to this dialog; null (reported)
    // when the plug-in cannot be loaded or cannot make one.
    SpeedTestInterface *plugin();

    TesterSpeedDialogUi *ui;
    SpeedTestInterface *m_test = nullptr;
};
