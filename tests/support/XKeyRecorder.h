#pragma once

#include <QSet>
#include <QStringList>

#include <memory>

class X11InputRecorder;
struct _XDisplay;

namespace KelvarinTest {

// Records the key events the X server delivers to its clients (RECORD), each as "+41" for a
// press of virtual key 0x41 and "-41" for its release (hexadecimal, upper case). Presses of the
// key codes without a symbol at the start, which the injectors bind while typing, are "+K255"
// with the key code (decimal); with mapping changes on, each key-map change is "map 255" with
// its first key code, in order with the key events. The blank key the injectors press before
// typing (X11SpareKeys::blankKeycode) is left out.
class XKeyRecorder
{
public:
    XKeyRecorder();
    ~XKeyRecorder();
    XKeyRecorder(const XKeyRecorder &) = delete;
    XKeyRecorder &operator=(const XKeyRecorder &) = delete;

    // Starts recording on the display named by DISPLAY; false when it cannot.
    bool start(bool mappingChanges = false);
    // The records so far, after a round trip that makes the server hand on what it holds.
    QStringList records();
    // Waits (processing events) until at least count records have arrived.
    bool waitFor(int count, int timeoutMs = 15000);
    // Waits until the server has handed on what it holds, then forgets every record.
    void clear();

    static QString record(bool press, int virtualKey);
    static QString spareRecord(bool press, int keycode);
    static QString mappingRecord(int keycode);

private:
    std::unique_ptr<X11InputRecorder> m_recorder;
    _XDisplay *m_roundTrips = nullptr;
    QSet<int> m_spares;
    QStringList m_records;
};

} // namespace KelvarinTest
