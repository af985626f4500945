#include "PulseAudioCapture.h"

#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>

namespace {

pa_sample_format_t sampleFormat(IAudioCapture::StreamFormat::Sample sample)
{
    switch (sample) {
    case IAudioCapture::StreamFormat::U8:
        return PA_SAMPLE_U8;
    case IAudioCapture::StreamFormat::Float32LE:
        return PA_SAMPLE_FLOAT32LE;
    case IAudioCapture::StreamFormat::S16LE:
        break;
    }
    return PA_SAMPLE_S16LE;
}

std::mutex makerMutex;
IAudioCapture::Maker &installedMaker()
{
    static IAudioCapture::Maker maker;
    return maker;
}

} // namespace

struct PulseAudioCapture::Private
{
    int timeoutMs = 3000;
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::atomic<bool> interrupted{false};
    QString error;

    // Runs one round of the loop, waiting at most remainingMs; false when the loop fails.
    bool iterate(qint64 remainingMs)
    {
        return pa_mainloop_prepare(loop, int(qMin<qint64>(remainingMs, 60000)) * 1000) >= 0 &&
               pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0;
    }

    template <typename Done> bool runUntil(Done done)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            const qint64 remaining = deadline.remainingTime();
            if (remaining <= 0 || !iterate(remaining))
                return false;
        }
        return true;
    }

    bool wait(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool finished =
            runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!finished)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return finished;
    }

    QString lastError() const
    {
        return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
    }

    bool connect()
    {
        if (context)
            return pa_context_get_state(context) == PA_CONTEXT_READY;
        loop = pa_mainloop_new();
        if (!loop) {
            error = QStringLiteral("no main loop");
            return false;
        }
        context = pa_context_new(pa_mainloop_get_api(loop), "Zarn capture");
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = lastError();
            return false;
        }
        pa_context *ctx = context;
        runUntil([ctx] {
            const pa_context_state_t state = pa_context_get_state(ctx);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            error = lastError();
            return false;
        }
        return true;
    }
};

std::unique_ptr<IAudioCapture> IAudioCapture::create()
{
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(makerMutex);
        maker = installedMaker();
    }
    if (maker)
        return maker();
    return std::make_unique<PulseAudioCapture>();
}

void IAudioCapture::setMaker(Maker maker)
{
    std::lock_guard<std::mutex> lock(makerMutex);
    installedMaker() = std::move(maker);
}

PulseAudioCapture::PulseAudioCapture(int timeoutMs) : d(new Private)
{
    d->timeoutMs = timeoutMs;
}

PulseAudioCapture::~PulseAudioCapture()
{
    close();
}

bool PulseAudioCapture::listEndpoints(QList<Endpoint> *endpoints)
{
    endpoints->clear();
    if (!d->connect())
        return false;
    struct Listing
    {
        QList<Endpoint> *endpoints;
        bool done = false;
    } listing{endpoints};
    auto onInfo = [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
        auto *result = static_cast<Listing *>(userdata);
        if (eol != 0) {
            result->done = eol > 0;
            return;
        }
        if (!info || info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        result->endpoints->append({QString::fromUtf8(info->name),
                                   QString::fromUtf8(info->description ? info->description : info->name)});
    };
    if (!d->wait(pa_context_get_source_info_list(d->context, onInfo, &listing)) || !listing.done) {
        d->error = d->lastError();
        return false;
    }
    return true;
}

bool PulseAudioCapture::defaultEndpoint(Endpoint *endpoint)
{
    if (!d->connect())
        return false;
    QString name;
    auto onServer = [](pa_context *, const pa_server_info *info, void *userdata) {
        if (info && info->default_source_name)
            *static_cast<QString *>(userdata) = QString::fromUtf8(info->default_source_name);
    };
    if (!d->wait(pa_context_get_server_info(d->context, onServer, &name)) || name.isEmpty()) {
        d->error = QStringLiteral("no default source");
        return false;
    }
    Endpoint found;
    auto onSource = [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
        auto *result = static_cast<Endpoint *>(userdata);
        if (eol != 0 || !info || !result->id.isEmpty())
            return;
        result->id = QString::fromUtf8(info->name);
        result->friendlyName = QString::fromUtf8(info->description ? info->description : info->name);
    };
    const QByteArray utf8 = name.toUtf8();
    if (!d->wait(pa_context_get_source_info_by_name(d->context, utf8.constData(), onSource, &found)) ||
        found.id.isEmpty()) {
        d->error = QStringLiteral("the default source is gone");
        return false;
    }
    *endpoint = found;
    return true;
}

bool PulseAudioCapture::defaultMonitor(Endpoint *endpoint)
{
    if (!d->connect())
        return false;
    QString sink;
    auto onServer = [](pa_context *, const pa_server_info *info, void *userdata) {
        if (info && info->default_sink_name)
            *static_cast<QString *>(userdata) = QString::fromUtf8(info->default_sink_name);
    };
    if (!d->wait(pa_context_get_server_info(d->context, onServer, &sink)) || sink.isEmpty()) {
        d->error = QStringLiteral("no default output");
        return false;
    }
    Endpoint found;
    auto onSink = [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
        auto *result = static_cast<Endpoint *>(userdata);
        if (eol != 0 || !info || !result->id.isEmpty() || !info->monitor_source_name)
            return;
        result->id = QString::fromUtf8(info->monitor_source_name);
        result->friendlyName = QString::fromUtf8(info->description ? info->description : info->name);
        result->sampleRate = int(info->sample_spec.rate);
        result->channels = int(info->sample_spec.channels);
    };
    const QByteArray utf8 = sink.toUtf8();
    if (!d->wait(pa_context_get_sink_info_by_name(d->context, utf8.constData(), onSink, &found)) ||
        found.id.isEmpty()) {
        d->error = QStringLiteral("the default output is gone");
        return false;
    }
    *endpoint = found;
    return true;
}

bool PulseAudioCapture::open(const QString &endpointId, int bufferBytes, const StreamFormat &format)
{
    if (d->stream) {
        d->error = QStringLiteral("already open");
        return false;
    }
    if (format.channels < 1 || format.channels > int(PA_CHANNELS_MAX) || format.sampleRate < 100 ||
        format.sampleRate > int(PA_RATE_MAX)) {
        d->error = QStringLiteral("unsupported format");
        return false;
    }
    if (!d->connect())
        return false;
    const pa_sample_spec spec{sampleFormat(format.sample), uint32_t(format.sampleRate),
                              uint8_t(format.channels)};
    d->stream = pa_stream_new(d->context, "Capture", &spec, nullptr);
    if (!d->stream) {
        d->error = d->lastError();
        return false;
    }
    const uint32_t fragmentBytes = uint32_t(format.fragmentBytes());
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(qMax(bufferBytes, int(fragmentBytes)));
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = fragmentBytes;
    const QByteArray id = endpointId.toUtf8();
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(d->stream, id.isEmpty() ? nullptr : id.constData(), &attr, flags) < 0) {
        d->error = d->lastError();
        close();
        return false;
    }
    pa_stream *stream = d->stream;
    d->runUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(d->stream) != PA_STREAM_READY) {
        d->error = d->lastError();
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
        d->stream = nullptr;
        return false;
    }
    return true;
}

bool PulseAudioCapture::start()
{
    if (!d->stream)
        return false;
    int success = 0;
    auto onDone = [](pa_stream *, int ok, void *userdata) { *static_cast<int *>(userdata) = ok; };
    if (!d->wait(pa_stream_cork(d->stream, 0, onDone, &success)) || !success) {
        d->error = d->lastError();
        return false;
    }
    return true;
}

int PulseAudioCapture::read(QByteArray *data, int timeoutMs)
{
    if (!d->stream)
        return -1;
    QDeadlineTimer deadline(timeoutMs);
    int appended = 0;
    for (;;) {
        while (pa_stream_readable_size(d->stream) > 0) {
            const void *bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(d->stream, &bytes, &length) < 0)
                return -1;
            if (length == 0)
                break;
            // A hole (no data) is skipped.
            if (bytes) {
                data->append(static_cast<const char *>(bytes), int(length));
                appended += int(length);
            }
            pa_stream_drop(d->stream);
        }
        if (appended > 0)
            return appended;
        if (pa_stream_get_state(d->stream) != PA_STREAM_READY)
            return -1;
        if (d->interrupted.exchange(false))
            return 0;
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return 0;
        if (!d->iterate(remaining))
            return -1;
    }
}

void PulseAudioCapture::interrupt()
{
    d->interrupted = true;
    if (d->loop)
        pa_mainloop_wakeup(d->loop);
}

void PulseAudioCapture::close()
{
    if (d->stream) {
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
        d->stream = nullptr;
    }
    if (d->context) {
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
        d->context = nullptr;
    }
    if (d->loop) {
        pa_mainloop_free(d->loop);
        d->loop = nullptr;
    }
    d->interrupted = false;
}

QString PulseAudioCapture::errorText() const
{
    return d->error;
}
