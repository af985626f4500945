// OCR service replies: every client's reply parser over the same bytes.
#include "FuzzSupport.h"
#include "logic/client/AzureOcrClient.h"
#include "logic/client/OcrClient.h"
#include "logic/client/XFOcrClient.h"

#include <QString>
#include <QStringList>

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
    (void)OcrClient::parseAccessToken(body);
    (void)OcrClient::parseGeneralBasic(body);
    (void)XFOcrClient::parseResult(body);
    QStringList words;
    QString error;
    QString status;
    (void)AzureOcrClient::parseWords(KelvarinFuzz::bytes(data, size), &words, &error);
    (void)AzureOcrClient::parseReadResult(KelvarinFuzz::bytes(data, size), &status);
    (void)XFOcrClient::wordsOf(KelvarinFuzz::bytes(data, size));
    return 0;
}
