// The server's reply to an application language pack request, written as the pack's file.
#include "FuzzSupport.h"
#include "util/JsonHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    QDir().mkpath(QUIHelper::languageFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject reply = JsonHelper::Parse(KelvarinFuzz::bytes(data, size)).object();
    if (!QUIHelper::isSuccessReply(reply))
        return 0;
    const QJsonObject texts = QUIHelper::packTexts(reply.value(QStringLiteral("datas")).toObject());
    QUIHelper::writeAppLanguageFile(QStringLiteral("xx"), texts,
                                    QUIHelper::languageFolder() + QStringLiteral("/xx.json"));
    return 0;
}
