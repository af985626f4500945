#include "XKeyRecorder.h"

#include "systems/x11/X11InputRecorder.h"
#include "systems/x11/X11KeyMap.h"
#include "systems/x11/X11SpareKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xlib.h>

namespace KelvarinTest {

namespace {

// X core event types of key presses and releases.
constexpr int kKeyPress = 2;
constexpr int kKeyRelease = 3;
constexpr int kMappingNotify = 34;

} // namespace

XKeyRecorder::XKeyRecorder() = default;

XKeyRecorder::~XKeyRecorder()
{
    m_recorder.reset();
    if (m_roundTrips)
        XCloseDisplay(m_roundTrips);
}

bool XKeyRecorder::start(bool mappingChanges)
{
    if (!m_roundTrips)
        m_roundTrips = XOpenDisplay(nullptr);
    if (!m_roundTrips)
        return false;
    for (int keycode : X11SpareKeys::keycodesWithoutSymbols(m_roundTrips))
        m_spares.insert(keycode);
    m_recorder = std::make_unique<X11InputRecorder>(kKeyPress, kKeyRelease, [this](int type, int keycode) {
        // Records still flushed while the recorder is being destroyed are of no use.
        if (!m_recorder)
            return;
        if (type == kMappingNotify)
            m_records << mappingRecord(keycode);
        else if (keycode == X11SpareKeys::instance().blankKeycode())
            return;
        else if (m_spares.contains(keycode))
            m_records << spareRecord(type == kKeyPress, keycode);
        else
            m_records << record(type == kKeyPress,
                                X11KeyMap::virtualKeyFromKeycode(m_recorder->display(), keycode));
    });
    m_recorder->setMappingChanges(mappingChanges);
    return m_recorder->start() == X11InputRecorder::NoError;
}

QStringList XKeyRecorder::records()
{
    // The server hands RECORD's data on when it flushes its output, as a round trip of any
    // client makes it do.
    if (m_roundTrips)
        XSync(m_roundTrips, False);
    QCoreApplication::processEvents();
    return m_records;
}

bool XKeyRecorder::waitFor(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (records().size() < count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void XKeyRecorder::clear()
{
    for (int i = 0; i < 3; ++i) {
        records();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    m_records.clear();
}

QString XKeyRecorder::record(bool press, int virtualKey)
{
    return (press ? QLatin1Char('+') : QLatin1Char('-')) + QString::number(virtualKey, 16).toUpper();
}

QString XKeyRecorder::spareRecord(bool press, int keycode)
{
    return (press ? QStringLiteral("+K") : QStringLiteral("-K")) + QString::number(keycode);
}

QString XKeyRecorder::mappingRecord(int keycode)
{
    return QStringLiteral("map ") + QString::number(keycode);
}

} // namespace KelvarinTest
