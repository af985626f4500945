// Feeds one engine configuration text (as the program hands it to the proxy-test plug-in) to the
// test settings' reader.
#include "TestConfig.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QVector<EngineEntry> engines;
    QVector<LanguageEntry> languages;
    const bool read = TestConfig::readEngineConfig(json, &engines, &languages);
    if (!read && (!engines.isEmpty() || !languages.isEmpty()))
        __builtin_trap();
    // Every language row belongs to an engine entry of the same text.
    QSet<QString> appIds;
    for (const EngineEntry &entry : engines)
        appIds.insert(entry.appId);
    for (const LanguageEntry &language : languages) {
        if (!appIds.contains(language.appId))
            __builtin_trap();
    }
    return 0;
}
