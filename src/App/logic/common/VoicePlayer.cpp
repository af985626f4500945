#include "logic/common/VoicePlayer.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"

#include <QEventLoop>
#include <QMediaPlayer>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>

// One palyVoice call. interrupt belongs to the playing thread: stop reaches it through a call
// queued to receiver, which lives on that thread.
struct VoicePlayer::Playback
{
    QObject *receiver = nullptr;
    std::atomic<bool> stopped{false};
    std::function<void()> interrupt;
};

namespace {

// A usable base address: http or https with a host.
bool isTtsAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

} // namespace

VoicePlayer *VoicePlayer::instance()
{
    static VoicePlayer *player = new VoicePlayer;
    return player;
}

QStringList VoicePlayer::pieces(const QString &text)
{
    QStringList result;
    int position = 0;
    int last = 0;
    while (position < text.size()) {
        int end = qMin(position + PieceLength, text.size());
        if (end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
            --end;
        result.append(text.mid(position, end - position));
        last = end - position;
        position = end;
    }
    if (text.isEmpty() || last == PieceLength)
        result.append(QString());
    return result;
}

QString VoicePlayer::pieceUrl(const QString &baseAddress, const QString &piece, const QString &language)
{
    QString base = baseAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/translate_tts?txt=") +
           QString::fromLatin1(piece.toUtf8().toPercentEncoding()) + QStringLiteral("&language=") +
           QString::fromLatin1(language.toUtf8().toPercentEncoding());
}

namespace {

// Fetches one piece into the file; false when it did not arrive.
bool fetchPiece(const QString &url, const QString &file, int timeoutMs, std::function<void()> *interrupt)
{
    // Shared with the handlers, which may run after the wait has ended.
    struct Fetch
    {
        bool ok = false;
        bool done = false;
        QEventLoop *loop = nullptr;
        void finish()
        {
            done = true;
            if (loop)
                loop->quit();
        }
    };
    QEventLoop loop;
    auto fetch = std::make_shared<Fetch>();
    fetch->loop = &loop;
    HttpClient client(url);
    auto *interceptor = new HttpRequest::RawHttpInterceptor(&client, nullptr);
    interceptor->success([fetch](const QString &) { fetch->ok = true; })
        ->fail([fetch](const QString &, int code) {
            QLOG_WARN() << "palyVoice: a piece failed to arrive, code" << code;
            fetch->finish();
        })
        ->complete([fetch] { fetch->finish(); });
    client.interceptor(interceptor)
        .confidential(true)
        .timeout(timeoutMs)
        .maxDownloadSize(VoicePlayer::MaxPieceBytes);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&client, fetch] {
        QLOG_WARN() << "palyVoice: a piece timed out";
        client.abort();
        fetch->finish();
    });
    *interrupt = [&client, fetch] {
        client.abort();
        fetch->finish();
    };
    client.download(file, nullptr);
    deadline.start(timeoutMs);
    if (!fetch->done)
        loop.exec();
    fetch->loop = nullptr;
    *interrupt = nullptr;
    return fetch->ok;
}

// Plays the file to its end; false when it could not be played at all.
bool playPiece(const QString &file, int timeoutMs, std::function<void()> *interrupt)
{
    QEventLoop loop;
    QMediaPlayer player;
    bool started = false;
    bool failed = false;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                     [&](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia)
                             started = true;
                         if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                             loop.quit();
                         if (status == QMediaPlayer::InvalidMedia)
                             failed = true;
                     });
    QObject::connect(&player, &QMediaPlayer::stateChanged, &loop, [&](QMediaPlayer::State state) {
        if (state == QMediaPlayer::PlayingState)
            started = true;
        else if (state == QMediaPlayer::StoppedState && started)
            loop.quit();
    });
    QObject::connect(&player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), &loop,
                     [&](QMediaPlayer::Error error) {
                         QLOG_WARN() << "palyVoice: a piece could not be played:" << int(error)
                                     << player.errorString();
                         failed = true;
                         loop.quit();
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        QLOG_WARN() << "palyVoice: a piece did not end in time";
        loop.quit();
    });
    *interrupt = [&player, &loop] {
        player.stop();
        loop.quit();
    };
    player.setMedia(QUrl::fromLocalFile(file));
    player.play();
    deadline.start(timeoutMs);
    if (!failed)
        loop.exec();
    *interrupt = nullptr;
    player.stop();
    return started && !failed;
}

} // namespace

void VoicePlayer::palyVoice(const QString &text, const QString &language, const QString &key,
                            Callback callback)
{
    const AppConfig config = Configurations::get()->snapshot();
    const int timeoutMs = config.ttsPieceTimeoutMs > 0 ? config.ttsPieceTimeoutMs : 60000;
    QObject receiver;
    auto playback = std::make_shared<Playback>();
    playback->receiver = &receiver;
    {
        QMutexLocker lock(&m_mutex);
        m_playing.insert(key, playback);
    }

    int played = 0;
    QTemporaryDir folder;
    if (!isTtsAddress(config.ttsServer)) {
        QLOG_ERROR() << "palyVoice: the text-to-speech address is not usable (/Setting/TtsServer)";
    } else if (!folder.isValid()) {
        QLOG_ERROR() << "palyVoice: no temporary folder";
    } else {
        const QStringList parts = pieces(text);
        for (int i = 0; i < parts.size() && !playback->stopped; ++i) {
            QLOG_DEBUG() << "palyVoice : " << i << " : " << qUtf8Printable(language);
            const QString file = folder.filePath(QStringLiteral("piece-%1").arg(i));
            if (!fetchPiece(pieceUrl(config.ttsServer, parts.at(i), language), file, timeoutMs,
                            &playback->interrupt))
                continue;
            if (playback->stopped)
                break;
            if (playPiece(file, timeoutMs, &playback->interrupt))
                ++played;
            QFile::remove(file);
        }
    }

    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_playing.find(key);
        if (found != m_playing.end() && found.value() == playback)
            m_playing.erase(found);
        playback->receiver = nullptr;
    }
    if (!callback)
        return;
    if (played > 0)
        callback(1, LangHelper::getUIString(QStringLiteral("yybbwc"), QStringLiteral("语音播报完成")));
    else
        callback(0, LangHelper::getUIString(QStringLiteral("yybbsb"), QStringLiteral("语音播报失败")));
}

void VoicePlayer::stop(QString key)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_playing.constFind(key);
    if (found == m_playing.constEnd() || !found.value()->receiver)
        return;
    const std::shared_ptr<Playback> playback = found.value();
    playback->stopped = true;
    QMetaObject::invokeMethod(
        playback->receiver,
        [playback] {
            if (playback->interrupt)
                playback->interrupt();
        },
        Qt::QueuedConnection);
    QLOG_DEBUG() << qUtf8Printable(key) << "SetVoicePlayStop is delivered";
}
