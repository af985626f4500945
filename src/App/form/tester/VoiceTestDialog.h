#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"

#include <QDialog>
#include <QHash>
#include <QMediaPlayer>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class ClickableLabel;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

// The developer's window for testing the speech chain live. While it exists it is
// RunEnv::voiceTestDialog, and the voice keys of every device run a test that feeds it: the
// source type, the captured levels (meter and title), the bound engine, its results and state.
// Every result and state change goes to a daily log under "log/voice_test".
class VoiceTestDialog : public QDialog, public IRecordStatus
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock; tests replace it. Setting it also resets the values
    // every window shares (throttles, last title level, last shown interim text).
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    static qint64 now();

    // Key -> (Chinese, English).
    static const QHash<QString, QPair<QString, QString>> &voiceTestTexts();
    static QStringList voiceTestTextKeys();
    static QString uiText(const QString &key);

    static constexpr int VolumeThrottleMs = 20;
    static constexpr int InterimThrottleMs = 50;
    static constexpr int LabelRefreshMs = 100;
    static constexpr int RenderedLines = 50;

    explicit VoiceTestDialog(QWidget *parent = nullptr);
    ~VoiceTestDialog() override;

    void setAudioType(int type);
    void setAsrEngine(IAsrEngine *engine);
    void stopAsr();
    // The level of the latest audio block (GUI thread); at most one per 20 ms is taken.
    void recordingVolume(int level) override;

    void applyTexts();
    void updateInfo();
    void showInfoWithResult();
    void renderRecognitionText(const QString &text);
    void setPlayingState(bool playing);
    bool convertPcmToWav();
    // Gives a file without the UTF-8 byte order mark the mark, keeping its bytes.
    void repairLogEncoding(const QString &path);
    // Replaces the configured proxies, credentials and query strings in a message.
    static QString maskProxies(const QString &message);
    // The text of an audio source type.
    static QString audioTypeText(int type);

    int audioType() const { return m_audioType; }
    IAsrEngine *asrEngine() const { return m_asrEngine.data(); }
    QStringList results() const { return m_results; }
    int levelCount() const { return m_levelCount; }
    int stopCount() const { return m_stopCount; }
    int currentDb() const { return m_currentDb; }
    QVector<double> volumeHistory() const { return m_volumeHistory; }
    QString recognizedText() const { return m_recognizedText; }
    QString logFilePath() const { return m_logFilePath; }
    QString audioDirPath() const { return m_audioDirPath; }
    QString pcmFilePath() const { return m_pcmFilePath; }
    QString wavFilePath() const { return m_wavFilePath; }
    void setPcmFilePath(const QString &path) { m_pcmFilePath = path; }
    bool engineConnected() const { return m_engineConnected; }
    QString engineStatusText() const { return m_engineStatusText; }
    qint64 engineConnectTimeMs() const { return m_engineConnectTimeMs; }
    qint64 firstTextTimeMs() const { return m_firstTextTimeMs; }
    qint64 firstFinalTimeMs() const { return m_firstFinalTimeMs; }
    qint64 maxFinalIntervalMs() const { return m_maxFinalIntervalMs; }
    int recognitionCount() const { return m_recognitionCount; }
    QMediaPlayer *mediaPlayer() const { return m_mediaPlayer; }
    QFrame *volumeFrame() const { return m_volumeFrame; }
    QTextEdit *recognizedTextEdit() const { return m_recognizedTextEdit; }
    QLabel *engineStatusLabel() const { return m_engineStatusLabel; }
    QTimer *labelRefreshTimer() const { return m_labelTimer; }
    QPushButton *playButton() const { return m_playButton; }
    QPushButton *closeButton() const { return m_closeButton; }

public slots:
    void updateVolumeLevel();
    void on_clearButton_clicked();
    void on_playButton_clicked();
    void on_openAudioDirButton_clicked();
    void onMediaPlayerStateChanged(QMediaPlayer::State state);
    void onMediaPlayerError(QMediaPlayer::Error error);
    void on_viewLogButton_clicked();
    void onAsrResult(AsrResult result);

private slots:
    void onEngineStateCheckCompleted(IAsrEngine::AsrEngineState state, bool isConnected, QString message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    // Values shared by every window; the GUI thread alone touches them. Clock readings of the
    // last accepted level, shown interim text and label refresh; -1 when none yet.
    struct Shared
    {
        qint64 volumeThrottle = -1;
        int lastTitleDb = -100;
        QString lastInterimText;
        qint64 interimThrottle = -1;
        qint64 labelRefresh = -1;
    };
    static Shared &shared();

    void buildForm();
    void initAudioDir();
    void initVoiceTestLog();
    void updateEngineStatusLabel();
    void applyEngineStatusLabel();
    void logEngineStatus(IAsrEngine::AsrEngineState state, bool isConnected, const QString &message);
    void logRecognitionResult(const QString &text, qint64 elapsedMs, bool isFinal);
    bool appendLog(const QString &text);
    void paintMeter();
    void postRender();
    QString titleText(int db) const;
    // The close steps, once, whichever way the window ends.
    void cleanUp();
    qint64 metricsElapsed() const { return m_metricsStart < 0 ? 0 : now() - m_metricsStart; }
    bool metricsRunning() const { return m_metricsStart >= 0; }

    QVector<double> m_volumeHistory;
    int m_audioType = 0;
    int m_currentDb = 0;
    QString m_recognizedText;
    QPointer<IAsrEngine> m_asrEngine;
    bool m_engineConnected = false;
    QString m_engineStatusText = QStringLiteral("Not Connected");
    qint64 m_metricsStart = -1; // clock reading when the metrics timer started; -1 not running
    bool m_firstTextReceived = false;
    qint64 m_engineConnectTimeMs = 0;
    qint64 m_firstTextTimeMs = 0;
    bool m_firstFinalReceived = false;
    qint64 m_firstFinalTimeMs = 0;
    qint64 m_lastFinalTimeMs = 0;
    qint64 m_maxFinalIntervalMs = 0;
    QMediaPlayer *m_mediaPlayer = nullptr;
    QString m_pcmFilePath;
    QString m_wavFilePath;
    QString m_audioDirPath;
    QString m_logFilePath;
    int m_recognitionCount = 0;

    QLabel *m_engineStatusLabel = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QFrame *m_volumeFrame = nullptr;
    QGroupBox *m_groupBox2 = nullptr;
    QTextEdit *m_recognizedTextEdit = nullptr;
    QPushButton *m_openAudioDirButton = nullptr;
    QPushButton *m_playButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_viewLogButton = nullptr;
    ClickableLabel *m_lbDoc = nullptr;
    QTimer *m_labelTimer = nullptr;

    bool m_cleanedUp = false;
    QStringList m_results;
    int m_levelCount = 0;
    int m_stopCount = 0;
};
