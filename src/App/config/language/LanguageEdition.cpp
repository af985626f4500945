#include "config/language/Languages.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/client/UserClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

namespace LanguageEdition {

// The text of a key's value; any other JSON type counts as empty.
QString text(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

// The engine setting of one element; empty when it has none for the area.
QString settingFor(const QJsonObject &object, int area, bool areaApplies)
{
    static const QString any = QStringLiteral("area");
    static const QString mainland = QStringLiteral("area1");
    static const QString elsewhere = QStringLiteral("area2");
    if (areaApplies && area != 1 && area != 2)
        return QString();
    const QString &specific = areaApplies && area == 2 ? elsewhere : mainland;
    if (object.contains(specific))
        return text(object, specific);
    if (object.contains(any))
        return text(object, any);
    return QString();
}

bool areaApplies()
{
    const ProductInfoPtr product = RunEnv::currentProduct();
    return product && product->useProxy;
}

} // namespace LanguageEdition

QString Languages::languageSettingPath(const QString &edition)
{
    return QStringLiteral("%1/config/language/%2.json").arg(AppHelper::GetAppDataPath(), edition);
}

QVector<Languages::FileEntry> Languages::readLanguageSettingFile(const QByteArray &bytes, int area,
                                                                 bool areaApplies, bool *isArray)
{
    QVector<FileEntry> entries;
    const QJsonDocument doc = JsonHelper::Parse(bytes);
    if (isArray)
        *isArray = doc.isArray();
    if (!doc.isArray())
        return entries;
    const int entryArea = areaApplies ? area : 1;
    const QJsonArray array = doc.array();
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        const QString setting = LanguageEdition::settingFor(object, area, areaApplies);
        if (setting.isEmpty())
            continue;
        entries.append(FileEntry{LanguageEdition::text(object, QStringLiteral("language")),
                                 LanguageEdition::text(object, QStringLiteral("type")), entryArea, setting});
    }
    return entries;
}

int Languages::areaOfLocation(const QString &location)
{
    if (location.isEmpty())
        return 1;
    if (!location.contains(QStringLiteral("中国")))
        return 2;
    for (const char *region : {"香港", "澳门", "台湾"}) {
        if (location.contains(QString::fromUtf8(region)))
            return 2;
    }
    return 1;
}

void Languages::clearSettings()
{
    QWriteLocker lock(&m_lock);
    settingsByLanguage.clear();
    settingsByText.clear();
    m_settings.clear();
    counter = 0;
}

void Languages::initialize(const QString &edition)
{
    QString chosen = edition;
    if (chosen.isEmpty())
        chosen = Configurations::get()->appConfig.edition;
    if (chosen.isEmpty())
        chosen = QStringLiteral("main");
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , confrimedEdition: " << chosen;
    // The loaded file stays, and with it the flag that says it was read.
    if (!RunEnv::edition.isEmpty() && RunEnv::edition.compare(chosen, Qt::CaseInsensitive) == 0)
        return;

    // Taken before the catalogue's lock: the registry lock comes first.
    const bool applies = LanguageEdition::areaApplies();
    bool loaded = false;
    {
        QWriteLocker lock(&m_lock);
        initialized = false;
        RunEnv::edition = chosen;
        clearSettings();
        loaded = loadEntries(applies);
    }
    if (loaded)
        emit initialize_finished();
    requestUserArea(nullptr);
}

void Languages::reloadForEdition(const QString &edition, bool force)
{
    if (edition == RunEnv::edition && !force)
        return;
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , deviceEdition: " << edition;
    const bool applies = LanguageEdition::areaApplies();
    bool loaded = false;
    {
        QWriteLocker lock(&m_lock);
        RunEnv::edition = edition;
        clearSettings();
        loaded = loadEntries(applies);
    }
    if (loaded)
        emit initialize_finished();
}

void Languages::loadLanguageSetting()
{
    const bool applies = LanguageEdition::areaApplies();
    bool loaded = false;
    {
        QWriteLocker lock(&m_lock);
        loaded = loadEntries(applies);
    }
    if (loaded)
        emit initialize_finished();
}

bool Languages::loadEntries(bool areaApplies)
{
    // The edition comes from a device's product and names a file: nothing else may become a path.
    if (!AppHelper::isSafeFileName(RunEnv::edition)) {
        QLOG_WARN() << "Language Setting File not loaded: the edition is not a usable file name:"
                    << RunEnv::edition.left(80);
        return false;
    }
    const QString path = languageSettingPath(RunEnv::edition);
    QLOG_DEBUG() << "loadLanguageSetting: Kelvarin Edition - " << RunEnv::edition << ", filePath - " << path;
    QFile file(path);
    if (!file.exists()) {
        QLOG_WARN() << "Language Setting File deosn't exist:" << path;
        return false;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        QLOG_WARN() << "Language Setting File cannot be read:" << path << file.errorString();
    file.close();

    const int area = qMax(RunEnv::area, 1);
    bool isArray = false;
    const QVector<FileEntry> entries = readLanguageSettingFile(bytes, area, areaApplies, &isArray);
    if (!isArray)
        QLOG_WARN() << "Language Setting File is invalid: " << path;
    for (const FileEntry &entry : entries)
        addLanguageSetting(entry.language, entry.type, entry.area, entry.engineSetting);

    initialized = true;
    return true;
}

void Languages::requestUserArea(std::function<void()> callback)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QPointer<Languages> self(this);
        QMetaObject::invokeMethod(
            app,
            [self, callback]() {
                if (self)
                    self->requestUserArea(callback);
            },
            Qt::QueuedConnection);
        return;
    }

    const int configured = Configurations::get()->appConfig.userArea;
    QLOG_TRACE() << "Configurations::get()->appConfig.userArea " << configured;
    if (configured > 0) {
        QLOG_TRACE() << "Config set userArea : " << configured;
        RunEnv::area = configured;
        if (callback)
            callback();
        return;
    }

    QPointer<Languages> self(this);
    UserClient::instance()
        ->getClientIpAddress()
        ->success([self, callback](const HttpRequest::Response &response) {
            if (self)
                self->onUserAreaReceived(response, callback);
        })
        ->fail([self, callback](const HttpRequest::Response &response, int code) {
            if (self)
                self->onUserAreaFailed(response, code, callback);
        });
}

void Languages::onUserAreaReceived(const HttpRequest::Response &response,
                                   const std::function<void()> &callback)
{
    RunEnv::location = response.msg;
    RunEnv::ip = response.data;
    QLOG_DEBUG() << "initialize address : " << response.msg << ", ip:" << response.data;
    const int area = areaOfLocation(response.msg);
    RunEnv::area = area;
    QLOG_DEBUG() << "RunEnv::area:" << area;
    if (callback)
        callback();
}

void Languages::onUserAreaFailed(const HttpRequest::Response &response, int code,
                                 const std::function<void()> &callback)
{
    Q_UNUSED(code)
    const QString text = QStringLiteral("Failed to get IP address: ") + response.toString();
    QLOG_ERROR() << qUtf8Printable(text);
    RunEnv::area = 1;
    if (callback)
        callback();
}
