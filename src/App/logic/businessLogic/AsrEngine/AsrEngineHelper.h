#pragma once

#include <QString>

class DeviceContext;
class IAsrEngine;
class Languages;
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
    // createAsrEngine for callers that run it from the event loop: an exception of an engine's
    // constructor is logged and deleted here, and the result is null.
    static IAsrEngine *createAsrEngineOrNull(const LanguageSetting *setting);
    // The recogniser of the device's speech language (its asr_languageAndAccent in the catalogue,
    // Languages::get() unless given); null when the language has no entry or no engine is made.
    static IAsrEngine *createForDevice(DeviceContext *context, const Languages *catalogue = nullptr);
    // Makes createForDevice the function dispatcher's recogniser maker.
    static void install();
    // A connection-test engine the caller owns (no parent, no context): type 0 an AIUI engine
    // (appSecret unused), 1 an XF dictation engine; null for any other type. It connects directly
    // until setProxy gives it a proxy, whatever the custom-proxy setting.
    static IAsrEngine *createTestEngine(int type, const QString &url, const QString &appId,
                                        const QString &appKey, const QString &appSecret);
};
