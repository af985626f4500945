#include "systems/x11/X11WordCapture.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

#include <cstring>

std::unique_ptr<IWordCapture> X11WordCapture::create()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QLatin1String("xcb") ||
        !QGuiApplication::clipboard()->supportsSelection())
        return nullptr;
    return std::unique_ptr<IWordCapture>(new X11WordCapture);
}

X11WordCapture::X11WordCapture()
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(0);
    connect(&m_delay, &QTimer::timeout, this, &X11WordCapture::reportHighlight);
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this,
            &X11WordCapture::onSelectionChanged);
}

X11WordCapture::~X11WordCapture() = default;

void X11WordCapture::setDelay(int delayMs)
{
    m_delay.setInterval(qMax(0, delayMs));
}

int X11WordCapture::setHighlightReadyCallback(HighlightReadyCallback callback)
{
    if (!callback)
        return 0;
    m_callback.store(callback);
    return 1;
}

void X11WordCapture::removeHighlightReadyCallback(HighlightReadyCallback callback)
{
    HighlightReadyCallback expected = callback;
    m_callback.compare_exchange_strong(expected, nullptr);
}

int X11WordCapture::enableHighlightCapture(int enable)
{
    m_enabled = enable != 0;
    if (!m_enabled)
        m_delay.stop();
    return 1;
}

void X11WordCapture::onSelectionChanged()
{
    if (!m_enabled)
        return;
    // Read now: the owner may drop the selection before the delay has passed.
    m_pendingText = QGuiApplication::clipboard()->text(QClipboard::Selection);
    m_delay.start();
}

void X11WordCapture::reportHighlight()
{
    const HighlightReadyCallback callback = m_callback.load();
    if (!m_enabled || !callback)
        return;
    {
        QMutexLocker lock(&m_textMutex);
        m_text = m_pendingText;
    }
    const QPoint pointer = QCursor::pos();
    callback(packPoint(pointer.x(), pointer.y()), 0);
}

int X11WordCapture::getHighlightText2(int, int, ushort **text)
{
    if (!text)
        return 0;
    QString copy;
    {
        QMutexLocker lock(&m_textMutex);
        copy = m_text;
    }
    auto *buffer = new ushort[size_t(copy.size()) + 1];
    std::memcpy(buffer, copy.utf16(), sizeof(ushort) * size_t(copy.size()));
    buffer[copy.size()] = 0;
    *text = buffer;
    return 1;
}

void X11WordCapture::freeString(ushort **text)
{
    if (!text)
        return;
    delete[] * text;
    *text = nullptr;
}

quint32 X11WordCapture::packPoint(int x, int y)
{
    return (quint32(quint16(x))) | (quint32(quint16(y)) << 16);
}
