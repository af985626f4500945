#pragma once

#include "systems/IWordCapture.h"

#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace KelvarinTest {

// A scripted word-capture layer. The test keeps the shared state: it fires highlights (the
// callback runs on a thread of the fake's own), sets the highlighted text, can hold reads
// until released and can have a read overwrite the clipboard, as a real layer may.
class FakeWordCapture : public IWordCapture
{
public:
    struct State
    {
        // "SetDelay 100", "SetHighlightReadyCallback", "RemoveHighlightReadyCallback",
        // "EnableHighlightCapture 1", "GetHighlightText2 x,y", "FreeString", in call order.
        QStringList calls() const;
        void clearCalls();
        int count(const QString &prefix) const;

        void setText(const QString &text);
        // What SetHighlightReadyCallback and EnableHighlightCapture answer.
        std::atomic_int registerResult{1};
        std::atomic_int enableResult{1};
        // Reads wait for release() while set.
        std::atomic_bool holdReads{false};
        void release(int reads = 1) { gate.release(reads); }
        // What writesClipboard answers: a layer that never writes it gets no snapshot.
        std::atomic_bool writesClipboard{true};
        // A read sets the clipboard's text to this on the GUI thread, when not empty.
        void setClipboardDuringRead(const QString &text);

        // Calls the registered callback with the packed point on a new thread and waits for
        // it; false when no callback is registered or capture is off.
        bool highlight(int x, int y);

        std::atomic_int liveStrings{0};
        std::atomic_int loads{0};

    private:
        friend class FakeWordCapture;
        void record(const QString &call);

        mutable QMutex mutex;
        QStringList log;
        QString text;
        QString clipboardText;
        HighlightReadyCallback callback = nullptr;
        bool enabled = false;
        QSemaphore gate;
    };

    // Makes IWordCapture::load hand out fakes over the state; uninstall() restores the desktop's.
    static std::shared_ptr<State> install();
    // Makes IWordCapture::load fail, as on a machine without the layer.
    static void installMissing();
    static void uninstall();

    explicit FakeWordCapture(std::shared_ptr<State> state);

    void setDelay(int delayMs) override;
    int setHighlightReadyCallback(HighlightReadyCallback callback) override;
    void removeHighlightReadyCallback(HighlightReadyCallback callback) override;
    int enableHighlightCapture(int enable) override;
    int getHighlightText2(int x, int y, ushort **text) override;
    void freeString(ushort **text) override;
    bool writesClipboard() const override;

private:
    std::shared_ptr<State> m_state;
};

} // namespace KelvarinTest
