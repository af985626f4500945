#include "qui/QUIHelper.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

QString QUIHelper::appLanguageCodes()
{
    const QString path = AppHelper::GetAppDataPath() + QStringLiteral("/config/language/app_languages.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "Failed to open file:" << path;
        return QString();
    }
    return appLanguageCodesOf(file.readAll());
}

QString QUIHelper::appLanguageCodesOf(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) {
        QLOG_WARN() << "Failed to parse JSON document, or Json is not array";
        return QString();
    }
    QStringList codes;
    const QJsonArray languages = document.array();
    for (const QJsonValue &language : languages)
        codes << language.toObject().value(QStringLiteral("languageCode")).toString();
    return codes.join(QLatin1Char(','));
}

namespace {
QMutex languageObserverMutex;
QUIHelper::LanguageRequestObserver languageObserver;

void reportLanguageRequest(const QString &request)
{
    QUIHelper::LanguageRequestObserver observer;
    {
        QMutexLocker lock(&languageObserverMutex);
        observer = languageObserver;
    }
    if (observer)
        observer(request);
}
} // namespace

void QUIHelper::requestAppLanguages()
{
    QLOG_DEBUG() << "requestAppLanguages";
    reportLanguageRequest(QStringLiteral("app"));
}

void QUIHelper::requestH5Languages(int vid, int pid, int model, const QString &uuid)
{
    QLOG_DEBUG() << "requestH5Languages" << vid << pid << model << uuid;
    reportLanguageRequest(QStringLiteral("h5 %1 %2 %3 %4").arg(vid).arg(pid).arg(model).arg(uuid));
}

void QUIHelper::setLanguageRequestObserver(LanguageRequestObserver observer)
{
    QMutexLocker lock(&languageObserverMutex);
    languageObserver = std::move(observer);
}
