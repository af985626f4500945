#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>

class DebugStream;
class IAsrEngine;
class ProxySpeedTester;
class QComboBox;
class QFile;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
struct AsrResult;

// The proxy-test plug-in's own window. The first tab runs the connection-time test over
// TestConfig's proxy list (a ProxySpeedTester, whose steps become log lines, progress and the
// result table); the second streams a raw PCM file through one engine entry, language and proxy
// and shows the final results; below the tabs one list entry is handed back (switchProxy).
// Texts come from the window's own Chinese and English table. Slots are bound by object name.
class TesterProxyDialog : public QDialog
{
    Q_OBJECT
public:
    // Bytes fed to the manual engine per tick, the tick, and the wait before the engine stops
    // after the end of the file.
    static constexpr int feedBlockBytes = 3036;
    static constexpr int feedIntervalMs = 100;
    static constexpr int stopDelayMs = 500;

    TesterProxyDialog(QWidget *parent, bool english);
    ~TesterProxyDialog() override;

    // The key's text in the window's language; the key itself when the table lacks it.
    QString text(const QString &key) const;
    // The entry without a trailing ":<digits>" (a host without its port).
    static QString proxyDisplayName(const QString &proxy);
    bool isEnglish() const { return m_english; }
    DebugStream *debugStream() const { return m_debugStream; }

signals:
    void switchProxy(QString proxy);

private slots:
    void on_pbStartTest_clicked();
    void onAsrServerConnected(const QString &entry, qint64 elapsedMs);
    void onAsrServerDisconnected(int position);
    void onAsrServerConnectError(const QString &entry);
    void on_pushButton_clicked();
    void on_pbStartManualTest_clicked();
    void on_cbAsrEngineType_currentIndexChanged(int index);
    void on_pbChooseProxy_clicked();

private:
    void buildForm();
    void applyTexts();
    void initTestInputs();
    void startAutoTestStep(int position, const QString &entry);
    void advanceAutoTest(QMap<QString, qint64> &results);
    void feedManual();
    void stopManualEngine();
    void onManualError(const QString &from, const QString &msg);
    void onManualResult(const AsrResult &result);
    // Ends the feeding of a manual run: the feed timer, a pending stop and the file.
    void endManualFeed();
    void releaseManualEngine();
    // A modal critical box without parent, deleted when closed.
    static void showBox(const QString &title, const QString &text, QSize minimum = QSize());

    bool m_english = false;

    QTabWidget *m_tabWidget = nullptr;
    QPushButton *m_pbStartTest = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPlainTextEdit *m_pteLog = nullptr;
    QLabel *m_label6 = nullptr;
    QTableWidget *m_tbwResult = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_lePCMFile = nullptr;
    QPushButton *m_pushButton = nullptr;
    QLabel *m_label2 = nullptr;
    QComboBox *m_cbAsrEngineType = nullptr;
    QLabel *m_label3 = nullptr;
    QComboBox *m_cbAsrLang = nullptr;
    QLabel *m_label4 = nullptr;
    QComboBox *m_cbProxy = nullptr;
    QPushButton *m_pbStartManualTest = nullptr;
    QLabel *m_label5 = nullptr;
    QPlainTextEdit *m_pteAsrContent = nullptr;
    QComboBox *m_cbProxyList = nullptr;
    QPushButton *m_pbChooseProxy = nullptr;

    DebugStream *m_debugStream = nullptr; // owned
    ProxySpeedTester *m_tester = nullptr; // child "tester": the current automatic run
    IAsrEngine *m_manualEngine = nullptr; // owned
    QFile *m_file = nullptr;              // owned: the file being fed
    QTimer m_feedTimer;                   // child "feedTimer"
    QTimer m_stopTimer;                   // child "stopTimer": the engine's stop after the file
    bool m_manualErrorShown = false;
};
