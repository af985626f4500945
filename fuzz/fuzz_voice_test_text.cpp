// Feeds recognised text and an engine's state message to the voice test window: the pane's line
// parser, the proxy masking and the interim throttle's length checks.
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
    static VoiceTestDialog *dialog = new VoiceTestDialog;
    const QString text = QString::fromUtf8(KelvarinFuzz::bytes(data, size));
    dialog->renderRecognitionText(text);
    const QString masked = VoiceTestDialog::maskProxies(text);
    if (masked.contains(QLatin1String("10.0.0.1:8080")) || masked.contains(QLatin1String("password")))
        __builtin_trap();
    AsrResult result;
    result.text = text;
    dialog->onAsrResult(result);
    result.finishText = text;
    result.isCorrectFinish = true;
    dialog->onAsrResult(result);
    dialog->on_clearButton_clicked();
    return 0;
}
