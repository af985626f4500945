// The engine list, the language settings and the engine-language list of CloudConfigHelper.
#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/client/ConfigClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/CloudConfigReply.h"
#include "util/JsonHelper.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace CloudConfigFiles {

QString enginesPath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/engines.json");
}

QString md5Path()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/md5.json");
}

QString languagesPath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/languages.json");
}

// The language-setting file of the current device's edition, else of the configured one.
QString languageSettingPath()
{
    QString edition;
    if (DeviceContext *device = CloudConfigHelper::currentDevice()) {
        if (const ProductInfoPtr product = device->productInfo())
            edition = product->edition;
    }
    if (edition.isEmpty())
        edition = Configurations::get()->snapshot().edition;
    edition = AppHelper::toSafeFileName(edition);
    if (edition.isEmpty())
        edition = QStringLiteral("main");
    AppHelper::makeAppDataDir(QStringLiteral("/config/language"));
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/language/") + edition +
           QStringLiteral(".json");
}

QJsonObject readObject(const QString &path, bool decrypt)
{
    return QJsonDocument::fromJson(CloudConfigHelper::readJsonFile(path, decrypt).toUtf8()).object();
}

// The parsed reply when its envelope says success; otherwise logs failureText with resp_msg.
bool checkEnvelope(const QString &body, const char *failureText, QJsonObject *reply)
{
    *reply = JsonHelper::ParseString(body).object();
    if (CloudConfigReply::isSuccess(*reply))
        return true;
    QLOG_ERROR() << failureText << CloudConfigReply::messageForLog(*reply);
    return false;
}

QStringList pieces(const QJsonObject &element, const char *member)
{
    return element.value(QLatin1String(member)).toString().split(QLatin1Char(','));
}

// An empty credential stays empty; others are enciphered on their own inside the file.
QString encipheredCredential(const QString &text)
{
    return text.isEmpty() ? text : AppHelper::encryptText(text);
}

void handleEngineList(const QString &body)
{
    QJsonObject reply;
    if (!checkEnvelope(body, "requestEngineList failed:", &reply))
        return;
    const QString md5 = CloudConfigHelper::md5Text(body);
    const QString stored = readObject(enginesPath(), true).value(QLatin1String("md5")).toString();
    QLOG_DEBUG() << "MD5 value:" << stored;
    if (stored == md5) {
        QLOG_DEBUG() << "engine list need not update";
        return;
    }
    const QJsonArray datas = reply.value(QLatin1String("datas")).toArray();
    if (datas.isEmpty()) {
        QLOG_DEBUG() << "engine list is empty. need not update!";
        return;
    }
    QJsonArray engines;
    for (const QJsonValue &value : datas) {
        const QJsonObject element = value.toObject();
        QJsonArray urls;
        for (const QString &url : pieces(element, "hostUrl") + pieces(element, "wssUrl"))
            urls.append(url);
        engines.append(QJsonObject{
            {QStringLiteral("desc"), element.value(QLatin1String("name")).toString()},
            {QStringLiteral("appId"), element.value(QLatin1String("appId")).toString()},
            {QStringLiteral("url"), urls},
            {QStringLiteral("appKey"),
             encipheredCredential(element.value(QLatin1String("appKey")).toString())},
            {QStringLiteral("appSecret"),
             encipheredCredential(element.value(QLatin1String("apiSecret")).toString())},
            {QStringLiteral("type"), element.value(QLatin1String("engines")).toString()},
            {QStringLiteral("category"), element.value(QLatin1String("category")).toString()},
        });
    }
    const QJsonObject document{{QStringLiteral("datas"), engines}, {QStringLiteral("md5"), md5}};
    const QString text =
        AppHelper::encryptText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    if (!text.isEmpty() &&
        AppHelper::writeFile(enginesPath(), text.toUtf8(), QFile::ReadOwner | QFile::WriteOwner))
        qDebug() << "JSON document saved to file.";
    else
        qDebug() << "Error opening file for writing.";
}

void handleLanguageSetting(const QString &body)
{
    QJsonObject reply;
    if (!checkEnvelope(body, "requestLanguageSetting failed:", &reply))
        return;
    QLOG_DEBUG() << "requestLanguageSetting success:" << HttpRedaction::body(body);
    // A success of another shape holds no list: the stored one and its MD5 stay.
    const QJsonValue datas = reply.value(QLatin1String("datas"));
    if (!datas.isArray() || datas.toArray().isEmpty()) {
        QLOG_WARN() << "requestLanguageSetting - the reply holds no language list. need not update!";
        return;
    }
    const QString md5 = CloudConfigHelper::md5Text(body);
    QJsonObject md5Record = readObject(md5Path(), false);
    const QString stored = md5Record.value(QLatin1String("LanguageSetting")).toString();
    QLOG_DEBUG() << "requestLanguageSetting - MD5 value:" << stored;
    if (stored == md5) {
        QLOG_DEBUG() << "requestLanguageSetting - Language Setting need not update";
        return;
    }
    QJsonArray settings;
    for (const QJsonValue &value : datas.toArray()) {
        const QJsonObject element = value.toObject();
        QJsonObject setting;
        for (const char *member : {"language", "type", "area1", "area2"})
            setting.insert(QLatin1String(member), element.value(QLatin1String(member)).toString());
        settings.append(setting);
    }
    const QByteArray text = QJsonDocument(settings).toJson(QJsonDocument::Indented);
    QLOG_DEBUG() << "requestLanguageSetting - " << QString::fromUtf8(text);
    const QString path = languageSettingPath();
    if (!AppHelper::writeFile(path, text)) {
        // Without the file the old MD5 stays, so the next reply is applied again.
        qDebug() << "requestLanguageSetting - Error opening file for writing." << path;
        return;
    }
    qDebug() << "requestLanguageSetting - JSON document saved to file." << path;

    md5Record.insert(QStringLiteral("LanguageSetting"), md5);
    const QByteArray md5Text = QJsonDocument(md5Record).toJson(QJsonDocument::Indented);
    QLOG_DEBUG() << QString::fromUtf8(md5Text);
    if (AppHelper::writeFile(md5Path(), md5Text))
        qDebug() << "JSON document saved to file.";
    else
        qDebug() << "Error opening file for writing.";
}

void handleEngineLanguages(const QString &body)
{
    QJsonObject reply;
    if (!checkEnvelope(body, "requestEngineLanguages failed:", &reply))
        return;
    QLOG_DEBUG() << "requestEngineLanguages success:" << HttpRedaction::body(body);
    const QString md5 = reply.value(QLatin1String("datas")).toObject().value(QLatin1String("md5")).toString();
    const QString cached = CloudConfigHelper::readJsonFile(languagesPath(), false);
    const QString stored =
        QJsonDocument::fromJson(cached.toUtf8()).object().value(QLatin1String("md5")).toString();
    QLOG_DEBUG() << "MD5 value:" << stored;
    // Without a cache the full list is fetched whatever the MD5s say.
    if (cached.isEmpty() || stored != md5)
        CloudConfigHelper::requestEngineLanguageData();
    else
        QLOG_DEBUG() << "engine language list need not update";
}

void handleEngineLanguageData(const QString &body)
{
    QJsonObject reply;
    if (!checkEnvelope(body, "requestEngineLanguages failed:", &reply))
        return;
    QLOG_DEBUG() << "requestEngineLanguages success:" << HttpRedaction::body(body);
    const QJsonValue datas = reply.value(QLatin1String("datas"));
    if (!datas.isObject() || datas.toObject().isEmpty()) {
        QLOG_WARN() << "requestEngineLanguages: the reply holds no list; the cache stays";
        return;
    }
    const QString path = languagesPath();
    if (!AppHelper::writeFile(path, QJsonDocument(datas.toObject()).toJson(QJsonDocument::Indented)))
        QLOG_WARN() << "无法打开文件:" << path;
}

void logTransferError(const char *text, const QString &error, int code)
{
    QLOG_ERROR() << text << HttpRedaction::body(error) << ", code:" << code;
}

} // namespace CloudConfigFiles

void CloudConfigHelper::requestEngineList(int vid, int pid, int model, const QString &uuid)
{
    HttpRequest::RawHttpInterceptor *interceptor = nullptr;
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "requestEngineList. uuid:" << uuid << ", model:" << model;
        interceptor = apiServer()->requestEngines(uuid, model);
    } else {
        QLOG_DEBUG() << "requestEngineList. vid:" << vid << ", pid:" << pid << ", model:" << model;
        interceptor = apiServer()->requestEnginesFor(vid, pid, model);
    }
    interceptor->success(&CloudConfigFiles::handleEngineList)->fail([](const QString &error, int code) {
        CloudConfigFiles::logTransferError("requestEngineList error:", error, code);
    });
}

void CloudConfigHelper::requestLanguageSetting(int vid, int pid, int model, const QString &uuid)
{
    HttpRequest::RawHttpInterceptor *interceptor = nullptr;
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "requestLanguageSetting. uuid:" << uuid << ", model:" << model;
        interceptor = apiServer()->requestLanguageSetting(uuid, model);
    } else {
        QLOG_DEBUG() << "requestLanguageSetting. vid:" << vid << ", pid:" << pid << ", model:" << model;
        interceptor = apiServer()->requestLanguageSettingFor(vid, pid, model);
    }
    interceptor->success(&CloudConfigFiles::handleLanguageSetting)->fail([](const QString &error, int code) {
        CloudConfigFiles::logTransferError("requestLanguageSetting error:", error, code);
    });
}

void CloudConfigHelper::requestEngineLanguages()
{
    QLOG_DEBUG() << "CloudConfigHelper::requestEngineLanguages";
    apiServer()
        ->requestEngineLanguages(true)
        ->success(&CloudConfigFiles::handleEngineLanguages)
        ->fail([](const QString &error, int code) {
            CloudConfigFiles::logTransferError("requestEngineLanguages error:", error, code);
        });
}

void CloudConfigHelper::requestEngineLanguageData()
{
    apiServer()
        ->requestEngineLanguages(false)
        ->success(&CloudConfigFiles::handleEngineLanguageData)
        ->fail([](const QString &error, int code) {
            CloudConfigFiles::logTransferError("requestEngineLanguages error:", error, code);
        });
}
