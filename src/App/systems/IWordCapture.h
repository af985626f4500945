#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// The word-capture layer: tells when the user has highlighted text in any window and hands
// out that text. Its operations are the entry points select-to-translate binds by name.
class IWordCapture
{
public:
    // Called when a highlight is ready: the point packed as x in the low 16 bits and y in the
    // high 16 bits (both unsigned); the second argument is not used. Returns 0. May be called
    // on any thread.
    using HighlightReadyCallback = int (*)(quint32 point, quint32 unused);
    // Makes the layer; null when it cannot work here (no desktop).
    using Maker = std::function<std::unique_ptr<IWordCapture>()>;

    virtual ~IWordCapture() = default;

    // Time between the end of a highlight and the callback.
    virtual void setDelay(int delayMs) = 0;
    // Non-zero when the callback is registered.
    virtual int setHighlightReadyCallback(HighlightReadyCallback callback) = 0;
    virtual void removeHighlightReadyCallback(HighlightReadyCallback callback) = 0;
    // 1 switches capture on, 0 off; non-zero when switching succeeded.
    virtual int enableHighlightCapture(int enable) = 0;
    // The text highlighted at the point as a zero-terminated UTF-16 string that the layer owns
    // until freeString; non-zero when a text was returned. Callable from any thread.
    virtual int getHighlightText2(int x, int y, ushort **text) = 0;
    // Releases a string of getHighlightText2 and empties the pointer.
    virtual void freeString(ushort **text) = 0;
    // Whether a read may overwrite the clipboard (its ordinary mode), so that it has to be saved
    // before and restored after. A layer that never writes it says so and spares that work.
    virtual bool writesClipboard() const { return true; }

    // The layer of this desktop (the X11 primary selection), or what a test installed.
    static std::unique_ptr<IWordCapture> load();
    // Installs the maker used by load; an empty maker restores the desktop's.
    static void setMaker(Maker maker);
};
