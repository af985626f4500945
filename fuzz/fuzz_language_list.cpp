// A language list file ("config/language/h5_languages.json") that a stored pack is recorded in.
#include "FuzzSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    QDir().mkpath(QUIHelper::languageFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QUIHelper::languageListPath(QUIHelper::LanguageList::H5);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(KelvarinFuzz::bytes(data, size));
    file.close();
    if (!QUIHelper::recordLanguagePack(QUIHelper::LanguageList::H5, QStringLiteral("en"),
                                       QStringLiteral("English"), QStringLiteral("d1")))
        std::abort();
    // The list is an array again, whose first "en" record carries the digest.
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        std::abort();
    for (const QJsonValue &record : document.array()) {
        if (record.toObject().value(QStringLiteral("languageCode")).toString() == QLatin1String("en")) {
            if (record.toObject().value(QStringLiteral("md5")).toString() != QLatin1String("d1"))
                std::abort();
            return 0;
        }
    }
    std::abort();
}
