#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QMutex>
#include <QList>
#include <QPointer>

class MicrosoftAsrHelperInteface;

// The recogniser of Microsoft's speech service, reached through the Orvane plug-in: the engine
// configures and starts the plug-in's recognition in init, hands it the audio and turns the
// plug-in's result texts {"recognizeText", "type"} into AsrResult records. It needs Windows 10
// or later; below that it stays inert and says so.
//
// Every engine shares the plug-in's one instance. Only one engine receives its texts: init takes
// the plug-in over from the engine before, so a replaced engine delivers nothing twice; while the
// engine before still ends its stopped run (its last phrase, until the plug-in's recognition is
// over or the run's bound), the take-over, and the new engine's audio and stop, wait for that
// run's end.
class MicrosoftEngine : public IAsrEngine
{
    Q_OBJECT
public:
    // One plug-in text as a result: type 0 a hypothesis, type 1 a final sentence, anything else
    // (and a text that is not a JSON object) a result with empty texts.
    static AsrResult parseResult(const QString &message);

    // Loads the plug-in on Windows 10 or later; the holder's exception leaves the constructor.
    MicrosoftEngine(const QString &appKey, const QString &appSecret, QObject *parent = nullptr);
    ~MicrosoftEngine() override;

    void init() override;
    void start() override;
    void stop() override;
    void clean() override;
    void writeAudio(const QByteArray &pcm) override;
    // The final sentences of the recognition since the last start.
    QString getContent() override;
    QString displayName() override;
    void getEngineState(AsrEngineState &state, bool &isConnected, QString &message) override;

    MicrosoftAsrHelperInteface *helper() const { return m_helper; }
    // Whether the plug-in's texts reach this engine.
    bool isReceiving() const { return m_receiving; }

public slots:
    void OnTextMessageReceivedSlot(QString msg);
    void OnTextMessageReceived(QString msg) override;

private:
    void connectHelper();
    void disconnectHelper();
    // Takes the plug-in over and starts its recognition, then hands it what waited (once).
    void takeHelper();
    void onRecognitionEnded();

    MicrosoftAsrHelperInteface *m_helper = nullptr; // the plug-in's, shared; not owned
    bool m_receiving = false;
    QMutex m_waitMutex;          // what follows: the audio thread writes too
    bool m_waiting = false;      // the take-over waits for the previous engine's run
    QList<QByteArray> m_waitingAudio;
    bool m_stopWaiting = false;  // stopped before the take-over
    mutable QMutex m_contentMutex;
    QString m_content;
};
