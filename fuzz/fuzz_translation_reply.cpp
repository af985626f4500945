// Translation service replies: every vendor's reply parser over the same bytes.
#include "FuzzSupport.h"
#include "logic/client/TranslationClient.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromUtf8(KelvarinFuzz::bytes(data, size));
    const QString to = QStringLiteral("de");
    (void)TranslationClient::baiduReply(body);
    for (const bool relay : {false, true}) {
        (void)TranslationClient::googleWebReply(body, relay);
        (void)TranslationClient::googleV2Reply(body, relay, to);
    }
    (void)TranslationClient::xfReply(body);
    (void)TranslationClient::telecomDialogueReply(body);
    (void)TranslationClient::telecomChatReply(body);
    return 0;
}
