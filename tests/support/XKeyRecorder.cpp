#include "XKeyRecorder.h"

#include "systems/x11/X11InputRecorder.h"
#include "systems/x11/X11KeyInjector.h"
#include "systems/x11/X11KeyMap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace KelvarinTest {

namespace {

// X core event types of key presses and releases.
constexpr int kKeyPress = 2;
constexpr int kKeyRelease = 3;

} // namespace

XKeyRecorder::XKeyRecorder() = default;

XKeyRecorder::~XKeyRecorder() = default;

bool XKeyRecorder::start()
{
    m_roundTrips = std::make_unique<X11KeyInjector>();
    if (!m_roundTrips->isAvailable())
        return false;
    m_recorder = std::make_unique<X11InputRecorder>(kKeyPress, kKeyRelease, [this](int type, int keycode) {
        m_records << record(type == kKeyPress,
                            X11KeyMap::virtualKeyFromKeycode(m_recorder->display(), keycode));
    });
    return m_recorder->start() == X11InputRecorder::NoError;
}

QStringList XKeyRecorder::records()
{
    // The server hands RECORD's data on when it flushes its output, as a round trip of any
    // client makes it do.
    if (m_roundTrips)
        m_roundTrips->typeText(QString());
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

} // namespace KelvarinTest
