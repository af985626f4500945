#include "FakeWordCapture.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutexLocker>

#include <cstring>
#include <thread>

namespace KelvarinTest {

QStringList FakeWordCapture::State::calls() const
{
    QMutexLocker lock(&mutex);
    return log;
}

void FakeWordCapture::State::clearCalls()
{
    QMutexLocker lock(&mutex);
    log.clear();
}

int FakeWordCapture::State::count(const QString &prefix) const
{
    QMutexLocker lock(&mutex);
    int n = 0;
    for (const QString &call : log)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

void FakeWordCapture::State::setText(const QString &value)
{
    QMutexLocker lock(&mutex);
    text = value;
}

void FakeWordCapture::State::setClipboardDuringRead(const QString &value)
{
    QMutexLocker lock(&mutex);
    clipboardText = value;
}

void FakeWordCapture::State::record(const QString &call)
{
    QMutexLocker lock(&mutex);
    log << call;
}

bool FakeWordCapture::State::highlight(int x, int y)
{
    HighlightReadyCallback target = nullptr;
    {
        QMutexLocker lock(&mutex);
        if (enabled)
            target = callback;
    }
    if (!target)
        return false;
    const quint32 point = quint32(quint16(x)) | (quint32(quint16(y)) << 16);
    std::thread caller([target, point]() { target(point, 0); });
    caller.join();
    return true;
}

std::shared_ptr<FakeWordCapture::State> FakeWordCapture::install()
{
    auto state = std::make_shared<State>();
    IWordCapture::setMaker([state]() {
        ++state->loads;
        return std::unique_ptr<IWordCapture>(new FakeWordCapture(state));
    });
    return state;
}

void FakeWordCapture::installMissing()
{
    IWordCapture::setMaker([]() { return std::unique_ptr<IWordCapture>(); });
}

void FakeWordCapture::uninstall()
{
    IWordCapture::setMaker({});
}

FakeWordCapture::FakeWordCapture(std::shared_ptr<State> state) : m_state(std::move(state)) {}

void FakeWordCapture::setDelay(int delayMs)
{
    m_state->record(QStringLiteral("SetDelay %1").arg(delayMs));
}

int FakeWordCapture::setHighlightReadyCallback(HighlightReadyCallback callback)
{
    m_state->record(QStringLiteral("SetHighlightReadyCallback"));
    if (!m_state->registerResult.load())
        return 0;
    QMutexLocker lock(&m_state->mutex);
    m_state->callback = callback;
    return m_state->registerResult.load();
}

void FakeWordCapture::removeHighlightReadyCallback(HighlightReadyCallback callback)
{
    m_state->record(QStringLiteral("RemoveHighlightReadyCallback"));
    QMutexLocker lock(&m_state->mutex);
    if (m_state->callback == callback)
        m_state->callback = nullptr;
}

int FakeWordCapture::enableHighlightCapture(int enable)
{
    m_state->record(QStringLiteral("EnableHighlightCapture %1").arg(enable));
    QMutexLocker lock(&m_state->mutex);
    m_state->enabled = enable != 0;
    return enable ? m_state->enableResult.load() : 1;
}

int FakeWordCapture::getHighlightText2(int x, int y, ushort **text)
{
    m_state->record(QStringLiteral("GetHighlightText2 %1,%2").arg(x).arg(y));
    if (m_state->holdReads.load())
        m_state->gate.acquire();
    QString value;
    QString clipboardText;
    {
        QMutexLocker lock(&m_state->mutex);
        value = m_state->text;
        clipboardText = m_state->clipboardText;
    }
    if (!clipboardText.isEmpty())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [clipboardText]() { QGuiApplication::clipboard()->setText(clipboardText); },
            Qt::BlockingQueuedConnection);
    if (value.isNull())
        return 0;
    auto *buffer = new ushort[size_t(value.size()) + 1];
    std::memcpy(buffer, value.utf16(), sizeof(ushort) * size_t(value.size()));
    buffer[value.size()] = 0;
    *text = buffer;
    ++m_state->liveStrings;
    return 1;
}

void FakeWordCapture::freeString(ushort **text)
{
    m_state->record(QStringLiteral("FreeString"));
    if (!text || !*text)
        return;
    delete[] * text;
    *text = nullptr;
    --m_state->liveStrings;
}

bool FakeWordCapture::writesClipboard() const
{
    return m_state->writesClipboard.load();
}

} // namespace KelvarinTest
