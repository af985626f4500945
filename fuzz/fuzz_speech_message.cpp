// Feeds one text message of the speech service to the Orvane plug-in's message parser and its
// mapping to result texts.
#include "SpeechProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const SpeechProtocol::ServiceMessage message = SpeechProtocol::parseServiceMessage(bytes);
    const QString result = SpeechProtocol::resultText(message);
    if (!result.isEmpty()) {
        // Every result is the plug-in's JSON object with a type of 0 or 1.
        const int type =
            QJsonDocument::fromJson(result.toUtf8()).object().value(QLatin1String("type")).toInt(-1);
        if (type != 0 && type != 1)
            __builtin_trap();
    }
    return 0;
}
