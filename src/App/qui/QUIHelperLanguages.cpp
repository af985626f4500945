#include "qui/QUIHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/LanguageWorker.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"
#include "util/RequestGroup.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <atomic>

namespace {

QMutex languageObserverMutex;
QUIHelper::LanguageRequestObserver languageObserver;

// Replaced on the GUI thread, read by bridge workers.
QMutex appLanguageListMutex;
QJsonArray appLanguageListValue;

std::atomic_bool packageModeValue{false};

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

// A text as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray recordText(const QString &code, const QString &name, const QString &md5)
{
    return "{\"languageCode\": " + jsonString(code) + ",\"languageName\": " + jsonString(name) +
           ",\"md5\": " + jsonString(md5) + "}";
}

QJsonObject parsedReply(const QString &body)
{
    return JsonHelper::Parse(body.toUtf8()).object();
}

void setAppLanguageList(const QJsonArray &list)
{
    QMutexLocker lock(&appLanguageListMutex);
    appLanguageListValue = list;
}

// The first record of the array with that code, or -1.
int recordIndex(const QJsonArray &records, const QString &code)
{
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).toObject().value(QStringLiteral("languageCode")).toString() == code)
            return i;
    }
    return -1;
}

} // namespace

// ---- Files ----

QString QUIHelper::languageFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/language");
}

QString QUIHelper::languageListPath(LanguageList list)
{
    return languageFolder() + (list == LanguageList::App ? QStringLiteral("/app_languages.json")
                                                         : QStringLiteral("/h5_languages.json"));
}

QString QUIHelper::languagePackFolder()
{
    return languageFolder() + QStringLiteral("/packs");
}

QString QUIHelper::languagePackPath(const QString &code)
{
    return languagePackFolder() + QLatin1Char('/') + code + QStringLiteral(".json");
}

void QUIHelper::moveOldLanguagePacks()
{
    const QString listPath = languageListPath(LanguageList::App);
    QFile listFile(listPath);
    if (!listFile.exists() || !listFile.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument list = JsonHelper::Parse(listFile.readAll());
    listFile.close();
    if (!list.isArray())
        return;
    QJsonArray kept;
    bool dropped = false;
    const QJsonArray records = list.array();
    for (const QJsonValue &value : records) {
        const QString code = value.toObject().value(QStringLiteral("languageCode")).toString();
        const QString old = languageFolder() + QLatin1Char('/') + code + QStringLiteral(".json");
        if (!AppHelper::isSafeFileName(code) || QFileInfo::exists(languagePackPath(code)) ||
            !QFileInfo(old).isFile()) {
            kept.append(value);
            continue;
        }
        QFile file(old);
        const bool isPack = file.open(QIODevice::ReadOnly) && JsonHelper::Parse(file.readAll()).isObject();
        file.close();
        AppHelper::makeDirIfMissing(languagePackFolder());
        if (isPack && QFile::rename(old, languagePackPath(code))) {
            QLOG_INFO() << "Language pack moved into the pack folder:" << code;
            kept.append(value);
            continue;
        }
        QLOG_WARN() << "Language pack record dropped, its file is no pack:" << old;
        dropped = true;
    }
    if (dropped &&
        !AppHelper::writeFile(listPath, withCrLf(QJsonDocument(kept).toJson(QJsonDocument::Indented))))
        QLOG_ERROR() << "Failed to open file" << listPath << "for writing.";
}

void QUIHelper::loadAppLanguage(const QString &code)
{
    moveOldLanguagePacks();
    LangHelper::loadLangJson(languagePackFolder() + QLatin1Char('/'), code);
}

QString QUIHelper::defaultAppLanguagesJson()
{
    return QString::fromUtf8("[" + recordText(QStringLiteral("zh"), QStringLiteral("中文"), QString()) + "," +
                             recordText(QStringLiteral("en"), QStringLiteral("English"), QString()) + "]");
}

QByteArray QUIHelper::firstListRecord(const QString &code, const QString &name, const QString &md5)
{
    return "[" + recordText(code, name, md5) + "]";
}

QByteArray QUIHelper::withCrLf(const QByteArray &text)
{
    QByteArray result = text;
    result.replace("\r\n", "\n");
    result.replace("\n", "\r\n");
    return result;
}

QJsonObject QUIHelper::packTexts(const QJsonObject &datas)
{
    QJsonObject texts;
    // QJsonObject iterates its members in ascending key order.
    for (auto group = datas.constBegin(); group != datas.constEnd(); ++group) {
        const QJsonObject pairs = group.value().toObject();
        for (auto pair = pairs.constBegin(); pair != pairs.constEnd(); ++pair)
            texts.insert(pair.key(), pair.value());
    }
    return texts;
}

bool QUIHelper::isSuccessReply(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("resp_code"));
    return code.isString() && code.toString() == QLatin1String("0");
}

QString QUIHelper::readJsonFile(const QString &path)
{
    return CloudConfigHelper::readJsonFile(path, false);
}

QString QUIHelper::appLanguagesJson()
{
    const QString text = readJsonFile(languageListPath(LanguageList::App));
    return text.isEmpty() ? defaultAppLanguagesJson() : text;
}

QString QUIHelper::appLanguageListJson()
{
    const QJsonArray list = appLanguageList();
    if (!list.isEmpty())
        return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return appLanguagesJson();
}

QJsonArray QUIHelper::appLanguageList()
{
    QMutexLocker lock(&appLanguageListMutex);
    return appLanguageListValue;
}

QString QUIHelper::appLanguageCodes()
{
    const QString path = languageListPath(LanguageList::App);
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return QString();
    }
    return appLanguageCodesOf(file.readAll(), path);
}

QString QUIHelper::appLanguageCodesOf(const QByteArray &json, const QString &path)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) {
        QLOG_INFO() << "Failed to parse JSON document, or Json is not array" << path;
        return QString();
    }
    QStringList codes;
    const QJsonArray languages = document.array();
    for (const QJsonValue &language : languages) {
        const QJsonObject record = language.toObject();
        if (record.contains(QStringLiteral("languageCode")))
            codes << record.value(QStringLiteral("languageCode")).toString();
    }
    return codes.join(QLatin1Char(','));
}

bool QUIHelper::writeAppLanguageFile(const QString &code, const QJsonObject &texts, const QString &path)
{
    if (texts.isEmpty())
        return false;
    if (!AppHelper::writeFile(path, withCrLf(QJsonDocument(texts).toJson(QJsonDocument::Indented)))) {
        QLOG_ERROR() << "Failed to open file" << path << "for writing.";
        return false;
    }
    QLOG_TRACE() << "File" << path << "written successfully.";
    if (code == Configurations::get()->snapshot().language)
        LangHelper::loadLangJson(languagePackFolder() + QLatin1Char('/'), code);
    return true;
}

bool QUIHelper::recordLanguagePack(LanguageList list, const QString &code, const QString &name,
                                   const QString &md5)
{
    const bool app = list == LanguageList::App;
    const char *const readFailed =
        app ? "update local language file failed! open file /config/language/app_languages.json failed!"
            : "update local language file failed! open file /config/language/h5_languages.json failed!";
    const char *const writeFailed = app ? readFailed
                                        : "LanguageWorker::processQueue - 更新本地语言文件失败! 打开文件 "
                                          "/config/language/h5_languages.json 失败!";

    const QString path = languageListPath(list);
    QByteArray text;
    QFile file(path);
    if (!file.exists()) {
        text = firstListRecord(code, name, md5);
    } else {
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QLOG_ERROR() << readFailed;
            return false;
        }
        QJsonArray records = JsonHelper::Parse(file.readAll()).array();
        file.close();
        const int index = recordIndex(records, code);
        if (index >= 0) {
            QJsonObject record = records.at(index).toObject();
            record.insert(QStringLiteral("md5"), md5);
            records.replace(index, record);
        } else {
            if (app)
                QLOG_DEBUG() << "not found, new a record";
            records.append(QJsonObject{{QStringLiteral("languageCode"), code},
                                       {QStringLiteral("languageName"), name},
                                       {QStringLiteral("md5"), md5}});
        }
        text = withCrLf(QJsonDocument(records).toJson(QJsonDocument::Indented));
    }
    // The web-page list may be the first file of the folder.
    AppHelper::makeDirIfMissing(languageFolder());
    if (!AppHelper::writeFile(path, text)) {
        QLOG_ERROR() << writeFailed;
        return false;
    }
    if (app)
        QLOG_TRACE() << "update local language file success!";
    return true;
}

// ---- Requests ----

LanguageClient *QUIHelper::languageClient()
{
    return LanguageClient::instance();
}

void QUIHelper::setPackageMode(bool on)
{
    packageModeValue = on;
}

bool QUIHelper::packageMode()
{
    return packageModeValue;
}

void QUIHelper::requestAppLanguages(RequestGroup::Done done)
{
    const auto group = RequestGroup::start(std::move(done));
    QLOG_TRACE() << "QUIHelper::requestAppLanguages.";
    reportLanguageRequest(QStringLiteral("app"));
    // Error lines of these requests become statistics error events.
    LogStat::instance();
    languageClient()
        ->requestAppLanguageList()
        ->success([group](const QString &body) {
            const QJsonObject reply = parsedReply(body);
            if (!isSuccessReply(reply)) {
                QLOG_ERROR() << "requestAppLanguageList failed:"
                             << reply.value(QStringLiteral("resp_msg")).toString();
                group->end(false);
                return;
            }
            QLOG_TRACE() << "requestAppLanguageList success:" << body;
            const QJsonArray server = reply.value(QStringLiteral("datas")).toArray();
            setAppLanguageList(server);

            const QJsonArray local = JsonHelper::Parse(appLanguagesJson().toUtf8()).array();
            for (const QJsonValue &value : server) {
                const QJsonObject record = value.toObject();
                const QString code = record.value(QStringLiteral("languageCode")).toString();
                const QString name = record.value(QStringLiteral("languageName")).toString();
                const QString md5 = record.value(QStringLiteral("md5")).toString();
                const int index = recordIndex(local, code);
                if (index >= 0 && local.at(index).toObject().value(QStringLiteral("md5")).toString() == md5) {
                    QLOG_TRACE() << "lang" << code << "has the same md5:" << md5
                                 << ". no need to request from server.";
                    continue;
                }
                group->begin();
                requestAppLanguagePack(code, name, md5, [group](bool ok) { group->end(ok); });
            }
            group->end(true);
        })
        ->fail([group](const QString &error, int code) {
            QLOG_ERROR() << "requestAppLanguageList error:" << error << ", code:" << code;
            group->end(false);
        });
}

void QUIHelper::requestAppLanguagePack(const QString &code, const QString &name, const QString &md5,
                                       RequestGroup::Done done)
{
    const auto group = RequestGroup::start(std::move(done));
    // The code names the pack's file.
    if (!AppHelper::isSafeFileName(code)) {
        QLOG_ERROR() << "Language code refused, it is no file name:" << code;
        group->end(false);
        return;
    }
    languageClient()
        ->requestAppLanguage(code, packageMode())
        ->success([code, name, md5, group](const QString &body) {
            QLOG_TRACE() << "requestAppLanguage return:" << body;
            const QJsonObject reply = parsedReply(body);
            if (!isSuccessReply(reply)) {
                QLOG_ERROR() << "requestAppLanguage failed:"
                             << reply.value(QStringLiteral("resp_msg")).toString();
                group->end(false);
                return;
            }
            const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
            if (datas.isEmpty()) {
                QLOG_ERROR() << "!! 数据为空, 可能是配置错误";
                group->end(false);
                return;
            }
            for (auto group = datas.constBegin(); group != datas.constEnd(); ++group)
                QLOG_TRACE() << "key:" << group.key();
            const QJsonObject texts = packTexts(datas);
            AppHelper::makeDirIfMissing(languagePackFolder());
            if (!writeAppLanguageFile(code, texts, languagePackPath(code))) {
                group->end(false);
                return;
            }
            group->end(recordLanguagePack(LanguageList::App, code, name, md5));
        })
        ->fail([group](const QString &error, int errorCode) {
            QLOG_ERROR() << "requestLanguageList error:" << error << ", code:" << errorCode;
            group->end(false);
        });
}

void QUIHelper::requestH5Languages(int vid, int pid, int model, const QString &uuid, RequestGroup::Done done)
{
    const auto group = RequestGroup::start(std::move(done));
    reportLanguageRequest(QStringLiteral("h5 %1 %2 %3 %4").arg(vid).arg(pid).arg(model).arg(uuid));
    LogStat::instance();
    HttpRequest::RawHttpInterceptor *interceptor = nullptr;
    if (uuid.isEmpty()) {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. vid:" << vid << ", pid:" << pid
                     << ", model:" << model;
        interceptor = languageClient()->requestLanguageList(vid, pid, model);
    } else {
        QLOG_DEBUG() << "QUIHelper::requestH5Languages. uuid:" << uuid << ", model:" << model;
        interceptor = languageClient()->requestLanguageList(uuid, model);
    }
    interceptor
        ->success([vid, pid, model, uuid, group](const QString &body) {
            const QJsonObject reply = parsedReply(body);
            if (!isSuccessReply(reply)) {
                QLOG_ERROR() << "requestH5Languages failed:"
                             << reply.value(QStringLiteral("resp_msg")).toString();
                group->end(false);
                return;
            }
            const QJsonArray local =
                JsonHelper::Parse(readJsonFile(languageListPath(LanguageList::H5)).toUtf8()).array();
            const QJsonArray server = reply.value(QStringLiteral("datas")).toArray();
            for (const QJsonValue &value : server) {
                const QJsonObject record = value.toObject();
                const QString code = record.value(QStringLiteral("languageCode")).toString();
                const QString md5 = record.value(QStringLiteral("md5")).toString();
                const int index = recordIndex(local, code);
                if (index >= 0 && local.at(index).toObject().value(QStringLiteral("md5")).toString() == md5)
                    continue;
                group->begin();
                requestH5LanguagePack(vid, pid, model, code,
                                      record.value(QStringLiteral("languageName")).toString(), md5, uuid,
                                      [group](bool ok) { group->end(ok); });
            }
            group->end(true);
        })
        ->fail([group](const QString &error, int code) {
            QLOG_ERROR() << "requestH5Languages error:" << error << ", code:" << code;
            group->end(false);
        });
}

void QUIHelper::requestH5LanguagePack(int vid, int pid, int model, const QString &code, const QString &name,
                                      const QString &md5, const QString &uuid, RequestGroup::Done done)
{
    const auto group = RequestGroup::start(std::move(done));
    HttpRequest::RawHttpInterceptor *interceptor =
        uuid.isEmpty() ? languageClient()->requestLanguage(vid, pid, model, code, packageMode())
                       : languageClient()->requestLanguage(uuid, model, code, packageMode());
    interceptor
        ->success([code, name, md5, group](const QString &body) {
            // Ends when the worker has stored the pack, or failed to.
            LanguageWorker::submit(code, name, md5, body, [group](bool stored) { group->end(stored); });
        })
        ->fail([group](const QString &error, int errorCode) {
            QLOG_ERROR() << "requestH5LanguageList error:" << error << ", code:" << errorCode;
            group->end(false);
        });
}

void QUIHelper::setLanguageRequestObserver(LanguageRequestObserver observer)
{
    QMutexLocker lock(&languageObserverMutex);
    languageObserver = std::move(observer);
}
