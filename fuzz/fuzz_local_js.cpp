// A web page's "lang/local.js": one language is merged into it, or the file is written anew.
#include "FuzzSupport.h"
#include "qui/LanguageWorker.h"

#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/assets/html/common/lang"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString relative = QStringLiteral("/assets/html/common/lang/local.js");
    if (!KelvarinFuzz::writeDataFile(relative, KelvarinFuzz::bytes(data, size)))
        return 0;
    const QString path = AppHelper::GetAppDataPath() + relative;
    const QJsonObject texts{{QStringLiteral("k"), QStringLiteral("v")}};
    if (!LanguageWorker::writeLocalJs(QStringLiteral("en"), texts, {path}))
        std::abort();
    // Whatever the file held, it now holds the language.
    QFile file(path);
    QJsonObject stored;
    if (!file.open(QIODevice::ReadOnly) || !LanguageWorker::parseLocalJs(file.readAll(), &stored) ||
        stored.value(QStringLiteral("en")).toObject() != texts)
        std::abort();
    return 0;
}
