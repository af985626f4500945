// Feeds an engine's state message to the voice test window's masking of proxies, credentials
// and query strings.
#include "FuzzSupport.h"
#include "config/Configurations.h"
#include "form/tester/VoiceTestDialog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    AppConfig &config = Configurations::get()->appConfig;
    config.proxyList = QStringLiteral("10.0.0.1:8080;proxy.example:3128");
    config.customProxyServer = QStringLiteral("custom.example:8000:user:password");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString masked = VoiceTestDialog::maskProxies(QString::fromUtf8(KelvarinFuzz::bytes(data, size)));
    if (masked.contains(QLatin1String("10.0.0.1:8080")) || masked.contains(QLatin1String("password")))
        __builtin_trap();
    return 0;
}
