// Answers of the recording summary: the maker's endpoint answer and the language model's
// chat-completions answer.
#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    QJsonObject config;
    (void)RecordImp::parseOpenAiConfig(body, &config);
    (void)RecordImp::parseSummary(body);
    return 0;
}
