#include "logic/businessLogic/GetWordLib.h"

GetWordLib &GetWordLib::instance()
{
    static GetWordLib lib;
    return lib;
}

bool LoadGetWordLib()
{
    GetWordLib &lib = GetWordLib::instance();
    // A bound layer stays as it is: a capture thread may be calling its entries.
    if (lib.isBound())
        return true;
    if (!lib.library) {
        std::unique_ptr<IWordCapture> loaded = IWordCapture::load();
        if (!loaded)
            return false;
        lib.library = std::move(loaded);
    }
    const std::shared_ptr<IWordCapture> layer = lib.library;
    lib.SetDelay = [layer](int delayMs) { layer->setDelay(delayMs); };
    lib.SetHighlightReadyCallback = [layer](IWordCapture::HighlightReadyCallback callback) {
        return layer->setHighlightReadyCallback(callback);
    };
    lib.RemoveHighlightReadyCallback = [layer](IWordCapture::HighlightReadyCallback callback) {
        layer->removeHighlightReadyCallback(callback);
    };
    lib.EnableHighlightCapture = [layer](int enable) { return layer->enableHighlightCapture(enable); };
    lib.GetHighlightText2 = [layer](int x, int y, ushort **text) {
        return layer->getHighlightText2(x, y, text);
    };
    lib.FreeString = [layer](ushort **text) { layer->freeString(text); };
    return true;
}

bool FreeGetWordLib()
{
    GetWordLib &lib = GetWordLib::instance();
    lib.SetDelay = nullptr;
    lib.SetHighlightReadyCallback = nullptr;
    lib.RemoveHighlightReadyCallback = nullptr;
    lib.EnableHighlightCapture = nullptr;
    lib.GetHighlightText2 = nullptr;
    lib.FreeString = nullptr;
    if (!lib.library)
        return false;
    lib.library.reset();
    return true;
}
