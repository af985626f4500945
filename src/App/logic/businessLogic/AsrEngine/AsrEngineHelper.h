#pragma once

class DeviceContext;
class IAsrEngine;
struct LanguageSetting;

// Turns a language setting into its recogniser: the engine entry's type picks the IAsrEngine
// subclass, which is made from the entry's URL (at the language's URL index) and credentials.
// Keeps no state; logs no credential.
class AsrEngineHelper
{
public:
    // A new engine the caller owns, not yet connected, with no device context and no callback;
    // null for a setting without an engine entry and for engine types outside 0 to 9. An
    // exception of an engine's constructor (a speech plug-in that cannot be loaded) passes to the
    // caller unchanged, the engine's memory released.
    static IAsrEngine *createAsrEngine(const LanguageSetting *setting);
    // The same; the context is the caller's to give the engine (setContext) before init.
    static IAsrEngine *createAsrEngine(const LanguageSetting *setting, DeviceContext *context);
};
