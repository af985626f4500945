#pragma once

#include <QStringList>

#include <memory>

class X11InputRecorder;
class X11KeyInjector;

namespace KelvarinTest {

// Records the key events the X server delivers to its clients (RECORD), each as "+41" for a
// press of virtual key 0x41 and "-41" for its release (hexadecimal, upper case).
class XKeyRecorder
{
public:
    XKeyRecorder();
    ~XKeyRecorder();
    XKeyRecorder(const XKeyRecorder &) = delete;
    XKeyRecorder &operator=(const XKeyRecorder &) = delete;

    // Starts recording on the display named by DISPLAY; false when it cannot.
    bool start();
    // The records so far, after a round trip that makes the server hand on what it holds.
    QStringList records();
    // Waits (processing events) until at least count records have arrived.
    bool waitFor(int count, int timeoutMs = 15000);
    // Waits until the server has handed on what it holds, then forgets every record.
    void clear();

    static QString record(bool press, int virtualKey);

private:
    std::unique_ptr<X11InputRecorder> m_recorder;
    std::unique_ptr<X11KeyInjector> m_roundTrips;
    QStringList m_records;
};

} // namespace KelvarinTest
