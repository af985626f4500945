#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reads texts aloud: the text-to-speech service's audio for each piece of at most 100
// characters, played one after another through the sound output.
class VoicePlayer : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(int code, const QString &message)>;
    static constexpr int PieceLength = 100;
    // Largest audio of one piece.
    static constexpr qint64 MaxPieceBytes = 16 * 1024 * 1024;

    static VoicePlayer *instance();

    // Speaks the text in the language, blocking the calling thread (a worker) until the last
    // piece has played, been stopped or timed out. The playback is kept under the key for stop.
    // The callback (may be empty) is called once on this thread: 1 and "语音播报完成" when a
    // piece played, else 0 and "语音播报失败".
    void palyVoice(const QString &text, const QString &language, const QString &key, Callback callback);
    // Stops the playback under the key: its current piece ends and no further piece plays.
    // An unknown key does nothing.
    void stop(QString key);

    // The pieces of the text: PieceLength UTF-16 units at most, never a surrogate pair split;
    // a text that is empty or ends with a full piece ends with an empty piece.
    static QStringList pieces(const QString &text);
    // The request address of one piece: the text and the language percent-encoded as UTF-8
    // (all but letters, digits and "-._~").
    static QString pieceUrl(const QString &baseAddress, const QString &piece, const QString &language);

private:
    struct Playback;
    VoicePlayer() = default;

    QMutex m_mutex;
    QMap<QString, std::shared_ptr<Playback>> m_playing;
};
