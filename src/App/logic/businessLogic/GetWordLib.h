#pragma once

#include "systems/IWordCapture.h"

#include <functional>
#include <memory>

// The binding of the word-capture layer: the loaded layer and one entry per operation that
// select-to-translate calls, all empty while unbound. Loaded and freed on the GUI thread.
struct GetWordLib
{
    std::shared_ptr<IWordCapture> library;
    std::function<void(int delayMs)> SetDelay;
    std::function<int(IWordCapture::HighlightReadyCallback)> SetHighlightReadyCallback;
    std::function<void(IWordCapture::HighlightReadyCallback)> RemoveHighlightReadyCallback;
    std::function<int(int enable)> EnableHighlightCapture;
    std::function<int(int x, int y, ushort **text)> GetHighlightText2;
    std::function<void(ushort **text)> FreeString;

    // The process-wide binding.
    static GetWordLib &instance();
    bool isBound() const { return library && SetDelay && GetHighlightText2 && FreeString; }
};

// Loads the layer (once) and binds its entries; false when it cannot be loaded.
bool LoadGetWordLib();
// Empties every entry and unloads the layer; false when none was loaded.
bool FreeGetWordLib();
