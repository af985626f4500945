#pragma once

#include <QDialog>

class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QTextBrowser;
class QTimer;
class QVBoxLayout;

struct TesterWebServDialogUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBox1 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QPushButton *btnOpenServer = nullptr;
    QPushButton *btnCloseServer = nullptr;
    QPushButton *btnOpenHtmlFolder = nullptr;
    QPushButton *btnCheckServer = nullptr;
    QTextBrowser *txbWebServer = nullptr;
    QGroupBox *groupBox2 = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QPushButton *btnOpenRestServer = nullptr;
    QPushButton *btnCloseRestServer = nullptr;
    QPushButton *btnCheckRestServer = nullptr;
    QTextBrowser *txbRestServer = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

// The developer's server panel: starts and stops the inner web server and the local REST server,
// shows whether the REST server runs (at once, and 500 ms after each start or stop) and opens the
// html folder the inner web server serves.
class TesterWebServDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterWebServDialog(QWidget *parent = nullptr);
    ~TesterWebServDialog() override;

    static constexpr int restCheckDelayMs = 500;
    // The folder the inner web server serves: "html" in the program folder.
    static QString htmlFolder();

private slots:
    void on_btnOpenServer_clicked();
    void on_btnCloseServer_clicked();
    void on_btnOpenHtmlFolder_clicked();
    void on_btnCheckServer_clicked();
    void on_btnOpenRestServer_clicked();
    void on_btnCloseRestServer_clicked();
    void on_btnCheckRestServer_clicked();

private:
    TesterWebServDialogUi *ui;
    // The delayed REST check, a child of the dialog: it dies with it.
    QTimer *restCheckTimer = nullptr;
};
