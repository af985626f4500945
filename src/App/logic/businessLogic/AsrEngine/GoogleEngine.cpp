#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include "ProgramThread.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/EngineDefaults.h"
#include "device/DeviceContext.h"
#include "orm/http/HttpRedaction.h"

#include "cloud_speech.grpc.pb.h"
#include "cloud_speech.pb.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/security/credentials.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace speech = google::cloud::speech::v1;

const char *const GoogleEngine::kDefaultEndpoint = "speech.googleapis.com:443";

namespace {

constexpr int kBatchChunks = 4;
constexpr int kBacklogPauseMs = 40;
constexpr int kJwtLifetimeSeconds = 3600;
// Pings on a call's connection, and how long one may go unanswered before the call fails.
constexpr int kKeepAliveMs = 60000;
constexpr int kKeepAliveTimeoutMs = 20000;

// "host:port" of a proxy text, for logs (no user or password).
QString proxyForLog(const QString &proxy)
{
    const QUrl url = QUrl::fromUserInput(proxy);
    return url.host() + QLatin1Char(':') + QString::number(url.port());
}

// Thrown inside connectIdentifyServer for a failure that has a service status.
struct ServiceStatus
{
    QString message;
};

speech::StreamingRecognizeRequest configMessage(const QString &language, bool punctuation)
{
    speech::StreamingRecognizeRequest request;
    speech::StreamingRecognitionConfig *streaming = request.mutable_streaming_config();
    speech::RecognitionConfig *config = streaming->mutable_config();
    config->set_encoding(speech::RecognitionConfig::LINEAR16);
    config->set_sample_rate_hertz(16000);
    config->set_audio_channel_count(1);
    config->set_language_code(language.toStdString());
    config->set_enable_automatic_punctuation(punctuation);
    streaming->set_interim_results(true);
    streaming->set_single_utterance(false);
    return request;
}

} // namespace

struct GoogleEngine::Client
{
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<speech::Speech::Stub> stub;
};

// One streaming call through the library's callback interface. Writes go out one at a time in
// the order queued; the half-close follows the last of them. A read is always pending until the
// call ends; each response is handed to the engine on the thread that read it.
//
// Writes and the half-close are started from outside the reactions too, so the call holds itself
// open (a hold, taken before it starts): the library ends a call, and frees its stream, only once
// no hold is left. The hold goes once no outside start can come any more (the half-close is
// queued, the call is cancelled, a write failed or the reads ended) and none is under way.
struct GoogleEngine::Call
    : std::enable_shared_from_this<Call>,
      grpc::ClientBidiReactor<speech::StreamingRecognizeRequest, speech::StreamingRecognizeResponse>
{
    explicit Call(GoogleEngine *owner) : engine(owner) {}

    GoogleEngine *engine;
    grpc::ClientContext context;
    speech::StreamingRecognizeResponse response; // the pending read's
    std::atomic<bool> cancelled{false};
    std::atomic<bool> answered{false};
    bool halfClosed = false; // engine write mutex
    bool finished = false;   // engine write mutex

    std::mutex mutex; // what follows
    std::condition_variable changed;
    std::deque<speech::StreamingRecognizeRequest> out; // the front is being written
    bool writing = false;
    bool writeFailed = false;
    bool closeQueued = false;
    bool live = false;   // the engine reports the call's end (armed once the call is up)
    bool ended = false;  // OnDone came
    bool held = false;   // the call's hold is in place
    bool noMore = false; // no start from outside is taken any more; the hold goes
    int starting = 0;    // starts from outside under way
    bool done = false;   // OnDone has returned its work; the call may go
    grpc::Status status;

    void start()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = true;
        }
        AddHold();
        StartRead(&response);
        StartCall();
    }

    void cancel()
    {
        cancelled.store(true);
        context.TryCancel();
        letGo();
    }

    // Mutex held. Takes no more starts from outside; true when the caller removes the hold now.
    bool letGoLocked()
    {
        noMore = true;
        if (!held || starting > 0)
            return false;
        held = false;
        return true;
    }

    void letGo()
    {
        bool remove = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            remove = letGoLocked();
        }
        if (remove)
            RemoveHold();
    }

    // After a start from outside: the hold goes if it was let go meanwhile.
    void started()
    {
        bool remove = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            --starting;
            remove = noMore && letGoLocked();
        }
        if (remove)
            RemoveHold();
    }

    // Queues one request; false when the call takes no more.
    bool write(const speech::StreamingRecognizeRequest &request)
    {
        const speech::StreamingRecognizeRequest *next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (ended || noMore || writeFailed || closeQueued)
                return false;
            out.push_back(request);
            if (writing)
                return true;
            writing = true;
            next = &out.front();
            ++starting;
        }
        StartWrite(next);
        started();
        return true;
    }

    // Waits until every queued request is written; false when one failed or the call ended first.
    bool waitWritten()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !writing || ended; });
        return !writeFailed && out.empty();
    }

    // The half-close, after the queued requests.
    void writesDone()
    {
        bool remove = false;
        bool send = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closeQueued || ended || noMore)
                return;
            closeQueued = true;
            // A write under way sends the half-close when it is done.
            send = !writing;
            if (send) {
                ++starting;
                noMore = true;
            } else {
                remove = letGoLocked();
            }
        }
        if (send) {
            StartWritesDone();
            started();
        } else if (remove) {
            RemoveHold();
        }
    }

    // Arms the end report; true when the call has already ended (the caller reports it).
    bool arm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        live = true;
        return ended;
    }

    grpc::Status waitEnded()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return ended; });
        return status;
    }

    void waitDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return done; });
    }

    void OnWriteDone(bool ok) override
    {
        const speech::StreamingRecognizeRequest *next = nullptr;
        bool close = false;
        bool remove = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            out.pop_front();
            if (!ok) {
                writeFailed = true;
                out.clear();
                remove = letGoLocked();
            }
            if (!out.empty())
                next = &out.front();
            else
                writing = false;
            close = ok && !writing && closeQueued;
        }
        changed.notify_all();
        if (remove)
            RemoveHold();
        if (next)
            StartWrite(next);
        else if (close)
            StartWritesDone();
    }

    void OnReadDone(bool ok) override
    {
        if (!ok) {
            letGo(); // the call's end follows in OnDone
            return;
        }
        answered.store(true);
        engine->onResponse(this);
        StartRead(&response);
    }

    void OnDone(const grpc::Status &s) override
    {
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            status = s;
            ended = true;
            report = live;
        }
        changed.notify_all();
        // The engine holds the call until done is set, so the end is reported on a live call.
        if (report)
            engine->callEnded(shared_from_this());
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
    }
};

GoogleEngine::GoogleEngine(const QString &appId, const QString &credentialsJson, QObject *parent)
    : IAsrEngine(QString(), appId, QString(), credentialsJson, Engines::GOOGLE_ASR, parent),
      m_credentialsJson(credentialsJson)
{
    QLOG_DEBUG() << "GoogleEngine::GoogleEngine";
    m_endpoint = endpointSetting();
    const AppConfig config = Configurations::get()->snapshot();
    m_connectTimeoutMs.store(config.asrConnectTimeoutMs);
    m_pendingLimit = qMax(config.asrPendingLimit, 1);
    m_worker = std::thread([this] { workerLoop(); });
    // A call gone silent after the half-close is cancelled at the run's bound.
    setRunAbandon([this] {
        QStringList dropped;
        {
            QMutexLocker audioLock(&m_audioMutex);
            if (!m_pendingAudio.isEmpty())
                dropped << QStringLiteral("%1 chunks").arg(m_pendingAudio.size());
            m_pendingAudio.clear();
        }
        if (const std::shared_ptr<Call> call = currentCall()) {
            call->cancel();
            dropped << QStringLiteral("the service's last results");
        }
        return dropped.join(QStringLiteral(" and "));
    });
}

GoogleEngine::~GoogleEngine()
{
    QLOG_DEBUG() << "GoogleEngine::~GoogleEngine";
    m_stopRequested.store(true);
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_quit = true;
        m_jobs.clear();
    }
    m_jobWake.notify_all();
    // Unblocks a write of the worker; the worker makes no call once it has seen m_quit.
    if (const std::shared_ptr<Call> call = currentCall())
        call->cancel();
    m_worker.join();
    retire(currentCall());
    m_client.reset();
}

void GoogleEngine::init()
{
    start();
}

void GoogleEngine::start()
{
    QLOG_DEBUG() << "GoogleEngine::start";
    m_stopRequested.store(false);
    setLastError(QString());
    // Read here, on the owning thread: the device may go while the worker connects.
    QString language;
    bool punctuation = true; // the settings' default
    DeviceContext *device = context();
    if (device && device->setting) {
        QMutexLocker lock(&device->setting->lock());
        language = device->setting->asrLanguage();
        punctuation = device->setting->asr_enablePtt;
    }
    post([this, language, punctuation] { connectIdentifyServer(language, punctuation); });
}

void GoogleEngine::stop()
{
    beginRunEnd();
    bool posted = false;
    bool ended = false;
    {
        // Against the connection coming up (connectIdentifyServer): exactly one of the two
        // half-closes.
        QMutexLocker audioLock(&m_audioMutex);
        m_stopRequested.store(true);
        // On the worker, behind the audio written before; while connecting, the connection
        // half-closes as soon as it is up. With the worker idle and no audio waiting, nothing is
        // before it: the half-close goes out at once (it does not block), the locks keeping
        // later audio behind it.
        if (m_connectionState.load() == kConnected) {
            std::lock_guard<std::mutex> jobLock(m_jobMutex);
            if (!m_busy && m_jobs.empty() && !m_quit && m_pendingAudio.isEmpty()) {
                // A call the service has ended already ends the run now.
                ended = !closeCall();
            } else if (!m_quit) {
                m_jobs.push_back([this] { halfClose(); });
                posted = true;
            }
        } else if (m_connectionState.load() == kNotConnected) {
            // Without a connection on its way nothing of the run can go out.
            std::lock_guard<std::mutex> jobLock(m_jobMutex);
            ended = !m_busy && m_jobs.empty();
        }
    }
    if (posted)
        m_jobWake.notify_all();
    if (ended)
        reportRunEnded();
    QLOG_DEBUG() << "GoogleEngine::stop:" << static_cast<const void *>(this);
    setLastError(QString());
}

void GoogleEngine::clean()
{
    QLOG_DEBUG() << "GoogleEngine::clean";
}

QString GoogleEngine::getContent()
{
    QLOG_DEBUG() << "GoogleEngine::getContent";
    return QString();
}

QString GoogleEngine::displayName()
{
    return QStringLiteral("Google Speech-to-Text Engine");
}

QString GoogleEngine::lastError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_lastError;
}

void GoogleEngine::setLastError(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = text;
}

int GoogleEngine::pendingCount() const
{
    QMutexLocker lock(&m_audioMutex);
    return m_pendingAudio.size();
}

std::shared_ptr<GoogleEngine::Call> GoogleEngine::currentCall() const
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    return m_call;
}

void GoogleEngine::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_quit)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_jobWake.notify_all();
}

void GoogleEngine::workerLoop()
{
    ProgramThread::giveSignalStack();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_jobMutex);
            m_jobWake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        job();
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_busy = false;
    }
}

void GoogleEngine::pause(int ms)
{
    if (m_pause) {
        m_pause(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(m_jobMutex);
    m_jobWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_quit; });
}

void GoogleEngine::retire(const std::shared_ptr<Call> &call)
{
    if (!call)
        return;
    call->cancel();
    call->waitDone();
}

bool GoogleEngine::waitForChannel(QString *error)
{
    const int timeoutMs = m_connectTimeoutMs.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // In slices, so that destruction does not wait for the whole time-out.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(m_jobMutex);
            if (m_quit) {
                *error = QStringLiteral("the engine is going away");
                return false;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto slice = std::min(left, std::chrono::milliseconds(100));
        if (m_client->channel->WaitForConnected(std::chrono::system_clock::now() + slice))
            return true;
    }
    *error = QStringLiteral("no connection to the service within %1 ms").arg(timeoutMs);
    return false;
}

void GoogleEngine::connectIdentifyServer(const QString &language, bool punctuation)
{
    m_connectionState.store(kConnecting);
    QLOG_DEBUG() << "正在连接谷歌语音识别服务 ...";
    QMutexLocker connectLock(&m_connectMutex);
    // One call at a time: the previous one ends, its last reactions run, before the next starts.
    std::shared_ptr<Call> previous;
    {
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        std::lock_guard<std::mutex> lock(m_callMutex);
        previous = std::move(m_call);
    }
    retire(previous);
    try {
        if (!m_client) {
            QString error;
            auto client = std::make_unique<Client>();
            client->channel = makeChannel(m_endpoint, m_credentialsJson, &error);
            if (!client->channel)
                throw ServiceStatus{error};
            client->stub = speech::Speech::NewStub(client->channel);
            m_client = std::move(client);
        }

        if (m_beforeCall)
            m_beforeCall();
        QLOG_DEBUG() << "设置语音识别参数 ...";
        QLOG_DEBUG() << "语音识别语言：" << language;
        const speech::StreamingRecognizeRequest first = configMessage(language, punctuation);

        QString channelError;
        if (!waitForChannel(&channelError)) {
            QLOG_DEBUG() << "m_stream->Start() failed";
            throw ServiceStatus{channelError};
        }
        auto call = std::make_shared<Call>(this);
        m_client->stub->async()->StreamingRecognize(&call->context, call.get());
        call->start();
        bool quitting = false;
        {
            std::lock_guard<std::mutex> writeLock(m_writeMutex);
            {
                std::lock_guard<std::mutex> lock(m_jobMutex);
                quitting = m_quit;
            }
            std::lock_guard<std::mutex> lock(m_callMutex);
            m_call = call;
        }
        if (quitting)
            call->cancel();
        if (!call->write(first) || !call->waitWritten()) {
            QLOG_DEBUG() << "m_stream->Write() failed";
            {
                std::lock_guard<std::mutex> writeLock(m_writeMutex);
                call->finished = true;
            }
            const grpc::Status status = call->waitEnded();
            throw ServiceStatus{QString::fromStdString(status.error_message())};
        }
        QLOG_DEBUG() << "连接谷歌语音识别服务成功 ...";
        bool stoppedWhileConnecting = false;
        {
            QMutexLocker audioLock(&m_audioMutex);
            m_connectionState.store(kConnected);
            stoppedWhileConnecting = m_stopRequested.load();
        }
        setLastError(QString());
        if (call->arm())
            callEnded(call);
        // Stopped while connecting: what was written goes out, then the half-close. A stop
        // after the connection came up posts its own, behind the audio written before it.
        if (stoppedWhileConnecting)
            halfClose();
    } catch (const ServiceStatus &status) {
        bool quitting = false;
        {
            std::lock_guard<std::mutex> lock(m_jobMutex);
            quitting = m_quit;
        }
        // Nothing is reported by an engine that is being destroyed.
        if (quitting)
            m_connectionState.store(kNotConnected);
        else
            connectFailed(status.message);
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("标准异常: %1").arg(QString::fromLocal8Bit(e.what()));
        setLastError(text);
        QLOG_ERROR().noquote() << "Standard C++ exception thrown: " << text;
        m_connectionState.store(kNotConnected);
        if (m_stopRequested.load())
            reportRunEnded();
    }
}

void GoogleEngine::connectFailed(const QString &message)
{
    if (m_stopRequested.load())
        reportRunEnded();
    setLastError(QStringLiteral("Google Cloud错误: %1").arg(message));
    const QString line =
        QStringLiteral("Recognize stream finished with an error: ") + HttpRedaction::message(message);
    QLOG_ERROR().noquote() << line; // also the error event
    m_connectionState.store(kNotConnected);
    emit error(QStringLiteral("Google Service"),
               QStringLiteral("Failed to connect to Google Speech Recognition Service ...") + message);
}

void GoogleEngine::onResponse(Call *call)
{
    const speech::StreamingRecognizeResponse &response = call->response;
    QLOG_DEBUG() << "runStream: response.has_value";
    for (const speech::StreamingRecognitionResult &result : response.results()) {
        if (!result.is_final())
            QLOG_DEBUG() << "中间结果，Result stability: " << result.stability();
    }
    const QString json = resultJsonOf(QByteArray::fromStdString(response.SerializeAsString()));
    if (!json.isEmpty())
        OnTextMessageReceived(json);
}

// Responses after the half-close still come in: the service ends the call after the last.
void GoogleEngine::callEnded(const std::shared_ptr<Call> &call)
{
    grpc::Status status;
    {
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        if (call->finished)
            return;
        call->finished = true;
        std::lock_guard<std::mutex> lock(call->mutex);
        status = call->status;
    }
    // The current call's end after the stop ends the run: its last result came before.
    if (m_stopRequested.load() && currentCall() == call)
        reportRunEnded();
    if (call->cancelled.load() || status.ok())
        return;
    const QString message = QString::fromStdString(status.error_message());
    if (currentCall() != call)
        return;
    if (!call->answered.load()) {
        // The service refused the call (credentials, quota ...) before it took any audio.
        connectFailed(message);
        return;
    }
    setLastError(QStringLiteral("流处理时Google Cloud错误: %1").arg(message));
    QLOG_ERROR() << "Error in runStream: " << HttpRedaction::message(message);
    m_connectionState.store(kNotConnected);
}

void GoogleEngine::halfClose()
{
    QList<QByteArray> batches;
    {
        QMutexLocker audioLock(&m_audioMutex);
        batches = takeBacklog();
    }
    sendBatches(batches);
    if (!closeCall() && m_stopRequested.load())
        reportRunEnded();
}

bool GoogleEngine::closeCall()
{
    const std::shared_ptr<Call> call = currentCall();
    if (!call)
        return false;
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (call->finished)
        return false;
    if (call->halfClosed)
        return true;
    call->halfClosed = true;
    call->writesDone();
    return true;
}

void GoogleEngine::sendAudio(const QByteArray &bytes)
{
    speech::StreamingRecognizeRequest request;
    request.set_audio_content(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::shared_ptr<Call> call = currentCall();
    bool written = false;
    if (call) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> writeLock(m_writeMutex);
            queued = !call->halfClosed && !call->finished && call->write(request);
        }
        // Waited for outside the write lock: the call's end is reported under it.
        written = queued && call->waitWritten();
    }
    if (!written) {
        setLastError(QStringLiteral("音频数据写入流失败"));
        QLOG_DEBUG() << "m_stream->Write request failed!";
    }
}

void GoogleEngine::keep(const QByteArray &pcm)
{
    if (m_pendingAudio.size() >= m_pendingLimit) {
        if (!m_dropWarned)
            QLOG_WARN() << "GoogleEngine: more than" << m_pendingLimit
                        << "chunks wait for the connection; later ones are dropped";
        m_dropWarned = true;
        return;
    }
    // A deep copy: the producer's chunk may be a view of its own buffer.
    m_pendingAudio.append(QByteArray(pcm.constData(), pcm.size()));
}

QList<QByteArray> GoogleEngine::takeBacklog()
{
    QList<QByteArray> batches;
    while (!m_pendingAudio.isEmpty()) {
        QByteArray batch;
        for (int i = 0; i < kBatchChunks && !m_pendingAudio.isEmpty(); ++i)
            batch += m_pendingAudio.takeFirst();
        batches.append(batch);
    }
    m_dropWarned = false;
    return batches;
}

void GoogleEngine::sendBatches(const QList<QByteArray> &batches)
{
    for (const QByteArray &batch : batches) {
        sendAudio(batch);
        pause(kBacklogPauseMs);
    }
}

void GoogleEngine::writeAudio(const QByteArray &pcm)
{
    QMutexLocker lock(&m_audioMutex);
    if (m_connectionState.load() != kConnected) {
        keep(pcm);
        return;
    }
    const QList<QByteArray> batches = takeBacklog();
    if (!batches.isEmpty())
        post([this, batches] { sendBatches(batches); });
    // A deep copy, as kept chunks are: the producer may reuse its buffer.
    const QByteArray chunk(pcm.constData(), pcm.size());
    post([this, chunk] { sendAudio(chunk); });
}

QString GoogleEngine::endpointSetting()
{
    return EngineDefaults().valueOr(QStringLiteral("GoogleSpeechEndpoint"), QLatin1String(kDefaultEndpoint));
}

std::shared_ptr<grpc::Channel> GoogleEngine::makeChannel(const QString &endpoint,
                                                         const QString &credentialsJson, QString *error)
{
    const std::shared_ptr<grpc::CallCredentials> jwt =
        grpc::ServiceAccountJWTAccessCredentials(credentialsJson.toStdString(), kJwtLifetimeSeconds);
    if (!jwt) {
        *error = QStringLiteral("the service-account key cannot be used");
        return nullptr;
    }
    grpc::ChannelArguments arguments;
    // A connection that went away without a word is noticed while a call waits on it.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, kKeepAliveMs);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, kKeepAliveTimeoutMs);
    const QString proxy = qEnvironmentVariable("GRPC_PROXY");
    if (!proxy.isEmpty()) {
        QLOG_DEBUG() << "grpc proxy:" << proxyForLog(proxy);
        arguments.SetString(GRPC_ARG_HTTP_PROXY, proxy.toStdString());
    }
    return grpc::CreateCustomChannel(
        endpoint.toStdString(),
        grpc::CompositeChannelCredentials(grpc::SslCredentials(grpc::SslCredentialsOptions()), jwt),
        arguments);
}

QByteArray GoogleEngine::configRequest(const QString &language, bool punctuation)
{
    return QByteArray::fromStdString(configMessage(language, punctuation).SerializeAsString());
}

QString GoogleEngine::resultJsonOf(const QByteArray &bytes)
{
    speech::StreamingRecognizeResponse response;
    if (!response.ParseFromArray(bytes.constData(), bytes.size()))
        return QString();
    QJsonObject data;
    for (const speech::StreamingRecognitionResult &result : response.results()) {
        if (result.is_final()) {
            data.insert(QStringLiteral("type"), 1);
        } else if (result.stability() > 0.5f) {
            data.insert(QStringLiteral("type"), 0);
        } else {
            continue;
        }
        for (const speech::SpeechRecognitionAlternative &alternative : result.alternatives())
            data.insert(QStringLiteral("recognizeText"), QString::fromStdString(alternative.transcript()));
    }
    if (!data.contains(QLatin1String("recognizeText")))
        return QString();
    const QJsonObject message{{QStringLiteral("code"), QStringLiteral("200")},
                              {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

GoogleEngine::ResultMessage GoogleEngine::parseResultMessage(const QString &msg)
{
    ResultMessage m;
    const QJsonDocument document = QJsonDocument::fromJson(msg.toUtf8());
    if (!document.isObject())
        return m;
    m.isObject = true;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("code"));
    m.accepted = (code.isString() && code.toString() == QLatin1String("200")) ||
                 (code.isDouble() && code.toDouble() == 200.0);
    const QJsonObject data = object.value(QLatin1String("data")).toObject();
    m.type = data.value(QLatin1String("type")).toInt(0);
    m.text = data.value(QLatin1String("recognizeText")).toString();
    return m;
}

QString GoogleEngine::spaced(const QString &text)
{
    static const QRegularExpression marks(QStringLiteral("([.,!?])"));
    QString result = text;
    return result.replace(marks, QStringLiteral("\\1 "));
}

void GoogleEngine::OnTextMessageReceived(QString msg)
{
    // Sizes only: the message holds the recognised text.
    QLOG_DEBUG() << "OnTextMessageReceived: Raw Result:" << msg.size() << "characters";
    const ResultMessage m = parseResultMessage(msg);
    if (!m.isObject) {
        QLOG_DEBUG() << "not object";
        return;
    }
    if (!m.accepted) {
        QLOG_WARN() << "识别出错： response:" << msg.size() << "characters";
        return;
    }
    googleResultHandle(QJsonDocument::fromJson(msg.toUtf8()));
}

void GoogleEngine::googleResultHandle(const QJsonDocument &result)
{
    const QJsonObject data = result.object().value(QLatin1String("data")).toObject();
    const int type = data.value(QLatin1String("type")).toInt(0);
    const QString text = spaced(data.value(QLatin1String("recognizeText")).toString());
    QLOG_DEBUG() << "googleResultHandle recognizeText#" << text.size() << "characters type#" << type;
    AsrResult r;
    switch (type) {
    case 0:
        r.text = text;
        m_lastInterimText = text;
        break;
    case 1:
        r.text = r.finishText = text;
        r.isCorrectFinish = true;
        m_lastInterimText.clear();
        break;
    case 2:
        r.isCorrectFinish = true;
        r.text = text;
        if (!m_lastInterimText.isEmpty()) {
            r.text = r.finishText = m_lastInterimText;
            m_lastInterimText.clear();
        }
        break;
    default:
        break;
    }
    QLOG_DEBUG() << "[Asr] Calcuted Result: text size" << r.text.size() << "finishText size"
                 << r.finishText.size() << "isCorrectFinish" << r.isCorrectFinish << "isFinish" << r.isFinish;
    emit handleResult(r);
    if (callback())
        callback()->onAsrResult(this, r);
}

void GoogleEngine::getEngineState(AsrEngineState &state, bool &isConnected, QString &message)
{
    switch (m_connectionState.load()) {
    case kConnected:
        state = Connected;
        isConnected = true;
        message = QStringLiteral("Connected to Google ASR Service");
        break;
    case kConnecting:
        state = Unknown;
        isConnected = false;
        message = QStringLiteral("Connecting to Google ASR Service...");
        break;
    default:
        state = Disconnected;
        isConnected = false;
        message = QStringLiteral("Not Connected to Google ASR Service");
        break;
    }
    const QString error = lastError();
    if (!error.isEmpty())
        message += QStringLiteral(" [Google ASR Error: %1]").arg(error);
    QLOG_DEBUG() << "GoogleEngine状态:" << HttpRedaction::message(message);
}
