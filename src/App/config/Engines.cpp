#include "config/Engines.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutexLocker>

namespace EnginesFile {

const QString kEncryptedFile = QStringLiteral("/config/engines.json");
const QString kPlainFile = QStringLiteral("/config/engines_plaintext.json");
const QString kTransferSuffix = QStringLiteral(",transfer");

// The value of an enumerator named exactly so (no scope prefix); -1 when there is none.
int enumValue(const QMetaEnum &metaEnum, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char(':')))
        return -1;
    return metaEnum.keyToValue(name.toLatin1().constData());
}

QString enumName(const QMetaEnum &metaEnum, int value)
{
    return QString::fromLatin1(metaEnum.valueToKey(value));
}

void reportError(const QString &text)
{
    QLOG_ERROR() << qUtf8Printable(text);
}

} // namespace EnginesFile

EngineConfig::EngineConfig(const QString &engineId, const QString &url, const QString &appId,
                           const QString &appKey, const QString &appSecret, const QString &desc, int type,
                           int category)
    : engineId(engineId.isEmpty() ? appId : engineId), appId(appId), appKey(appKey), appSecret(appSecret),
      desc(desc), category(category), type(type)
{
    if (!url.isEmpty())
        this->url.append(url);
}

QString EngineConfig::getUrl(int index) const
{
    if (index >= 0 && index < url.size())
        return url.at(index);
    EnginesFile::reportError(QStringLiteral("EngineConfig::getUrl - Invalid url!"));
    return QString();
}

QString EngineConfig::toString() const
{
    if (isTransfer())
        return QStringLiteral("engine - {transfer , type: %2}").arg(Engines::engineTypeToString(type));
    return QStringLiteral("engine - {appId: %1, desc: %2}").arg(appId, desc);
}

Engines *Engines::get()
{
    static Engines instance;
    return &instance;
}

Engines::Engines()
{
    const bool encryptedRead = loadEnginesFromFile(EnginesFile::kEncryptedFile, true);
    bool plainRead = false;
    if (QFileInfo::exists(AppHelper::GetAppDataPath() + EnginesFile::kPlainFile)) {
        QLOG_DEBUG() << "loadEnginesFromFile(engines_plaintext.json)";
        plainRead = loadEnginesFromFile(EnginesFile::kPlainFile, false);
    }
    if (!encryptedRead && !plainRead) {
        QLOG_DEBUG() << "Engines::Engines() loadDefaultEngines();";
        loadDefaultEngines();
    }
}

Engines::~Engines() = default;

bool Engines::loadEnginesFromFile(const QString &fileName, bool encrypted)
{
    const QString path = AppHelper::GetAppDataPath() + fileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        EnginesFile::reportError(QStringLiteral("Failed to open engines JSON file: ") + file.errorString());
        return false;
    }
    const QString fileText = QString::fromUtf8(file.readAll());
    file.close();

    const QString text = encrypted ? AppHelper::decryptText(fileText) : fileText;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject() || !document.object().contains(QLatin1String("datas"))) {
        EnginesFile::reportError(path + QStringLiteral(" file is not valid."));
        return false;
    }

    const QJsonArray datas = document.object().value(QLatin1String("datas")).toArray();
    for (const QJsonValue &element : datas) {
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        const QString desc = item.value(QLatin1String("desc")).toString();
        const QString appId = item.value(QLatin1String("appId")).toString();
        const QString engineId = item.value(QLatin1String("engineId")).toString();
        const QJsonArray urls = item.value(QLatin1String("url")).toArray();

        QString appKey = item.value(QLatin1String("appKey")).toString();
        QString appSecret = item.value(QLatin1String("appSecret")).toString();
        // An empty value stays empty (there is nothing to decipher).
        if (encrypted && !appKey.isEmpty())
            appKey = AppHelper::decryptText(appKey);
        if (encrypted && !appSecret.isEmpty())
            appSecret = AppHelper::decryptText(appSecret);
        const int type = engineTypeFromString(item.value(QLatin1String("type")).toString());
        const int category = engineCategoryFromString(item.value(QLatin1String("category")).toString());

        EngineConfig *entry = addEngine(engineId, desc, appId, appKey, appSecret, type, category);
        for (const QJsonValue &url : urls)
            entry->url.append(url.toString());
    }
    return true;
}

EngineConfig *Engines::addEngineWithUrl(const QString &engineId, const QString &desc, const QString &appId,
                                        const QString &url, const QString &appKey, const QString &appSecret,
                                        int type, int category)
{
    return insert(new EngineConfig(engineId, url, appId, appKey, appSecret, desc, type, category));
}

EngineConfig *Engines::addEngine(const QString &engineId, const QString &desc, const QString &appId,
                                 const QString &appKey, const QString &appSecret, int type, int category)
{
    return insert(new EngineConfig(engineId, QString(), appId, appKey, appSecret, desc, type, category));
}

EngineConfig *Engines::insert(EngineConfig *entry)
{
    QMutexLocker lock(&m_mutex);
    m_owned.emplace_back(entry);
    m_index.insert(entry->engineId + QLatin1Char(',') + engineTypeToString(entry->type), entry);
    return entry;
}

QMap<QString, EngineConfig *> Engines::engines() const
{
    QMutexLocker lock(&m_mutex);
    return m_index;
}

EngineConfig *Engines::getEngine(int category, const QString &engineSetting)
{
    if (engineSetting.isEmpty())
        return nullptr;

    QString key = engineSetting;
    key.remove(EnginesFile::kTransferSuffix);
    const QStringList parts = engineSetting.split(QLatin1Char(','));

    EngineConfig *entry = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        entry = m_index.value(key);
        if (!entry)
            entry = relayRecord(category, parts);
    }
    if (!entry) {
        QLOG_WARN() << "Failed to get engine: category - " << static_cast<EngineCatetory>(category)
                    << ", engineSetting " << key;
        return nullptr;
    }
    if (entry->category != category) {
        QLOG_WARN() << "Expected engine category is " << static_cast<EngineCatetory>(category)
                    << ", but get category is " << static_cast<EngineCatetory>(entry->category);
    }
    return entry;
}

// A relay setting ("id,TYPE,transfer", any letter case of the last part) without an
// ordinary entry of its own key gets a relay record. It takes the URLs, credentials
// and description of the ordinary "id,TYPE" entry when there is one, and is kept
// under "id,TYPE,transfer", beside that entry, so the next lookup finds it again.
EngineConfig *Engines::relayRecord(int category, const QStringList &parts)
{
    if (parts.size() < 3 || parts.at(2).compare(QLatin1String("transfer"), Qt::CaseInsensitive) != 0)
        return nullptr;

    const QString plainKey = parts.at(0) + QLatin1Char(',') + parts.at(1);
    const QString relayKey = plainKey + EnginesFile::kTransferSuffix;
    if (EngineConfig *existing = m_index.value(relayKey))
        return existing;

    auto *relay = new TranferEngineConfig(QString(), QString(), parts.at(0), QString(), QString(), QString(),
                                          engineTypeFromString(parts.at(1)), category);
    relay->engineId.clear();
    if (const EngineConfig *plain = m_index.value(plainKey)) {
        relay->url = plain->url;
        relay->appKey = plain->appKey;
        relay->appSecret = plain->appSecret;
        relay->desc = plain->desc;
    }
    m_owned.emplace_back(relay);
    m_index.insert(relayKey, relay);
    return relay;
}

int Engines::engineCategoryFromString(const QString &name)
{
    return EnginesFile::enumValue(QMetaEnum::fromType<EngineCatetory>(), name);
}

int Engines::engineTypeFromString(const QString &name)
{
    return EnginesFile::enumValue(QMetaEnum::fromType<EngineType>(), name);
}

QString Engines::engineCategoryToString(int value)
{
    return EnginesFile::enumName(QMetaEnum::fromType<EngineCatetory>(), value);
}

QString Engines::engineTypeToString(int value)
{
    return EnginesFile::enumName(QMetaEnum::fromType<EngineType>(), value);
}
