#include "PulseAudioClient.h"

#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

struct PulseAudioClient::Private
{
    int timeoutMs = 3000;
    pa_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    // Runs the loop until done() holds or the time is up; false on time-out or loop failure.
    template <typename Done> bool runUntil(Done done)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            const qint64 remaining = deadline.remainingTime();
            if (remaining <= 0)
                return false;
            if (pa_mainloop_prepare(loop, int(remaining) * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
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
};

PulseAudioClient::PulseAudioClient(int timeoutMs) : d(new Private)
{
    d->timeoutMs = timeoutMs;
}

PulseAudioClient::~PulseAudioClient()
{
    if (d->context) {
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
    }
    if (d->loop)
        pa_mainloop_free(d->loop);
}

bool PulseAudioClient::connect()
{
    if (d->context)
        return isConnected();
    d->loop = pa_mainloop_new();
    if (!d->loop)
        return false;
    d->context = pa_context_new(pa_mainloop_get_api(d->loop), "Zarn");
    if (!d->context)
        return false;
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    pa_context *context = d->context;
    d->runUntil([context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    return isConnected();
}

bool PulseAudioClient::isConnected() const
{
    return d->context && pa_context_get_state(d->context) == PA_CONTEXT_READY;
}

QString PulseAudioClient::defaultSourceName()
{
    if (!isConnected())
        return {};
    QString name;
    auto onInfo = [](pa_context *, const pa_server_info *info, void *userdata) {
        if (info && info->default_source_name)
            *static_cast<QString *>(userdata) = QString::fromUtf8(info->default_source_name);
    };
    if (!d->wait(pa_context_get_server_info(d->context, onInfo, &name)))
        return {};
    return name;
}

PulseAudioClient::SourceState PulseAudioClient::sourceState(const QString &name)
{
    SourceState state;
    if (!isConnected() || name.isEmpty())
        return state;
    auto onInfo = [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
        auto *result = static_cast<SourceState *>(userdata);
        if (eol != 0 || !info || result->valid)
            return;
        result->valid = true;
        result->name = QString::fromUtf8(info->name);
        result->muted = info->mute != 0;
        result->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        result->volume = double(pa_cvolume_avg(&info->volume)) / double(PA_VOLUME_NORM);
    };
    const QByteArray utf8 = name.toUtf8();
    if (!d->wait(pa_context_get_source_info_by_name(d->context, utf8.constData(), onInfo, &state)))
        return SourceState();
    return state;
}
