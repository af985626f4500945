#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "systems/IAudioCapture.h"

#include <QDateTime>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

constexpr int SampleRate = 16000;
constexpr int Channels = 1;
constexpr int BitsPerSample = 16;
constexpr int BlockAlign = Channels * BitsPerSample / 8;
constexpr int BytesPerSecond = SampleRate * BlockAlign;

} // namespace

// What the capture thread works on. It is shared so that a thread that outlives a bounded
// join still has it; the owner pointer is cleared (under the lock) once the owner lets go.
struct WinCoreAudioInput::Session
{
    std::unique_ptr<IAudioCapture> audioClient;
    std::atomic<bool> stopRequested{false};
    QByteArray pending;
    int pendingFill = 0;
    int chunkSize = 1280;
    std::mutex ownerLock;
    WinCoreAudioInput *owner = nullptr;

    // Queues one chunk to the owner's thread, when there still is an owner.
    void post(const QByteArray &pcm)
    {
        std::lock_guard<std::mutex> lock(ownerLock);
        if (owner)
            QMetaObject::invokeMethod(owner, "sendBuffer", Qt::QueuedConnection, Q_ARG(QByteArray, pcm));
    }
};

WinCoreAudioInput::WinCoreAudioInput(DeviceContext *context)
{
    setContext(context);
}

WinCoreAudioInput::~WinCoreAudioInput()
{
    if (m_session)
        stop();
}

bool WinCoreAudioInput::isInitialised() const
{
    return m_session != nullptr;
}

void WinCoreAudioInput::initAudioClient()
{
    if (m_session) {
        QLOG_WARN() << "WinCoreAudioInput already initialised";
        return;
    }
    const int configured = Configurations::get()->snapshot().bufferSize;
    m_chunkSize = configured > 0 ? configured : 1280;
    auto session = std::make_shared<Session>();
    session->chunkSize = m_chunkSize;
    session->pending.reserve(2 * m_chunkSize);
    session->pendingFill = 0;
    session->audioClient = IAudioCapture::create();

    QString inputDevice;
    QString product;
    if (DeviceContext *deviceContext = context()) {
        if (const ProductInfoPtr info = deviceContext->productInfo())
            inputDevice = info->inputDevice;
        if (deviceContext->device)
            product = deviceContext->device->product;
    }

    QList<IAudioCapture::Endpoint> endpoints;
    if (!session->audioClient->listEndpoints(&endpoints)) {
        QLOG_ERROR() << "Fail to get audio input device" << session->audioClient->errorText();
        return;
    }
    IAudioCapture::Endpoint selected;
    bool found = false;
    for (int i = 0; i < endpoints.size() && !found; ++i) {
        QLOG_DEBUG() << "\ni = " << i << " --- ";
        const QString &name = endpoints.at(i).friendlyName;
        // Case-sensitive; an empty text is contained in every name.
        if (name.contains(inputDevice, Qt::CaseSensitive) || name.contains(product, Qt::CaseSensitive)) {
            selected = endpoints.at(i);
            found = true;
        }
    }
    if (!found && !session->audioClient->defaultEndpoint(&selected)) {
        QLOG_ERROR() << "Fail to get audio input device" << session->audioClient->errorText();
        return;
    }
    QLOG_DEBUG() << "Selected Audio Input Device" << qUtf8Printable(selected.friendlyName);

    QLOG_DEBUG() << "WaveFormat Parameters:";
    QLOG_DEBUG() << "  wFormatTag:" << 1;
    QLOG_DEBUG() << "  nChannels:" << Channels;
    QLOG_DEBUG() << "  nSamplesPerSec:" << SampleRate;
    QLOG_DEBUG() << "  wBitsPerSample:" << BitsPerSample;
    QLOG_DEBUG() << "  nBlockAlign:" << BlockAlign;
    QLOG_DEBUG() << "  nAvgBytesPerSec:" << BytesPerSecond;
    QLOG_DEBUG() << "  cbSize:" << 0;

    // One second of audio.
    if (!session->audioClient->open(selected.id, BytesPerSecond)) {
        QLOG_ERROR() << "Fail to initialise the audio client:" << session->audioClient->errorText();
        return;
    }
    QLOG_DEBUG() << "  bufferSize:" << BytesPerSecond / BlockAlign;
    session->owner = this;
    m_session = session;
}

void WinCoreAudioInput::start()
{
    QLOG_DEBUG() << "Start WinCoreAudioInput";
    if (!m_session) {
        QLOG_ERROR() << "WinCoreAudioInput is not initialised";
        return;
    }
    if (m_captureThread) {
        QLOG_WARN() << "WinCoreAudioInput is already capturing";
        return;
    }
    m_session->stopRequested = false;
    std::shared_ptr<Session> session = m_session;
    m_captureThread = QThread::create([session] { captureLoop(session); });
    m_captureThread->start(QThread::InheritPriority);
}

void WinCoreAudioInput::captureLoop(const std::shared_ptr<Session> &session)
{
    QLOG_DEBUG() << "Start AudioClient";
    const QDateTime started = QDateTime::currentDateTime();
    if (!session->audioClient->start()) {
        QLOG_ERROR() << "Fail to start the audio client:" << session->audioClient->errorText();
        return;
    }
    QByteArray packet;
    while (!session->stopRequested) {
        packet.clear();
        const int read = session->audioClient->read(&packet, ReadTimeoutMs);
        if (read < 0) {
            QLOG_ERROR() << "Audio capture failed:" << session->audioClient->errorText();
            break;
        }
        if (read == 0)
            continue;
        const int frames = read / BlockAlign;
        session->pending.resize(session->pendingFill);
        session->pending.append(packet.constData(), read);
        session->pendingFill += read;
        QLOG_DEBUG() << "Audio Data - " << frames << ", buffer - " << session->pendingFill << ", BufferSize"
                     << session->chunkSize;
        if (session->pendingFill >= session->chunkSize) {
            QLOG_DEBUG() << "Audio SendBuffer: " << session->pendingFill;
            session->post(QByteArray(session->pending.constData(), session->pendingFill));
            session->pendingFill = 0;
        }
    }
    QLOG_ERROR() << "音频时间 - " << started.secsTo(QDateTime::currentDateTime());
}

void WinCoreAudioInput::stop()
{
    QLOG_DEBUG() << "finish";
    if (!m_session)
        return;
    m_session->stopRequested = true;
    m_session->audioClient->interrupt();
    bool joined = true;
    if (m_captureThread) {
        m_captureThread->quit();
        joined = m_captureThread->wait(JoinTimeoutMs);
        if (joined) {
            m_captureThread->deleteLater();
        } else {
            QLOG_ERROR() << "The capture thread did not end in time; it is left to finish";
            QObject::connect(m_captureThread, &QThread::finished, m_captureThread, &QObject::deleteLater);
        }
        m_captureThread = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_session->ownerLock);
        m_session->owner = nullptr;
    }
    if (joined) {
        if (m_session->pendingFill > 0) {
            QMetaObject::invokeMethod(
                this, "sendBuffer", Qt::QueuedConnection,
                Q_ARG(QByteArray, QByteArray(m_session->pending.constData(), m_session->pendingFill)));
            m_session->pendingFill = 0;
        }
        m_session->audioClient->close();
    }
    m_session.reset();
    QLOG_DEBUG() << "finish";
}

void WinCoreAudioInput::sendBuffer(const QByteArray &pcm)
{
    if (!m_callback)
        return;
    QLOG_DEBUG() << "WinCoreAudioInput onRecording: " << pcm.size();
    m_callback->onRecordData(pcm);
}
