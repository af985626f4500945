#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class DebugStream;
class QDialogButtonBox;
class QPlainTextEdit;
class QPushButton;
class QThread;

// The developer's check of the Google speech connection: the system line, the root-certificate
// check and one streaming recognition on a worker thread (TestWorker), each step a line in the
// window; SetEnv points the gRPC environment at the program's roots.pem and the proxy setting.
// Closing hides the window.
class TesterGoogleASRDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterGoogleASRDialog(QWidget *parent = nullptr);
    ~TesterGoogleASRDialog() override;

    // Tests whose thread has not ended yet.
    int runningTests() const;

public slots:
    void onPbSetEnvClicked();
    void onLog(const QString &log);

private slots:
    void on_pbStartTest_clicked();

private:
    void buildForm();
    void showOsInfo();
    bool checkEnvironment();
    void startTest();

    QPlainTextEdit *m_pteTestResult = nullptr;
    QPushButton *m_pbStartTest = nullptr;
    QPushButton *m_pbSetEnv = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    DebugStream *m_debugStream = nullptr; // owned
    QList<QPointer<QThread>> m_threads;
};
