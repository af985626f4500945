#include "config/DeviceConfigHelper.h"

#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "config/PodMouseSetting.h"
#include "config/PointerSetting.h"
#include "device/IDeviceLogic.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

namespace DeviceConfigStore {

constexpr int MaxNameBytes = 200;

} // namespace DeviceConfigStore

DeviceConfigHelper *DeviceConfigHelper::getInstance()
{
    static DeviceConfigHelper *const store =
        new DeviceConfigHelper(AppHelper::GetAppDataPath() + QStringLiteral("/config/setting/"));
    return store;
}

DeviceConfigHelper::DeviceConfigHelper(const QString &folder) : m_folder(folder)
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

DeviceConfigHelper::~DeviceConfigHelper()
{
    qDeleteAll(m_settings);
    qDeleteAll(m_replaced);
}

BaseSetting *DeviceConfigHelper::createForKind(const QString &deviceName)
{
    if (deviceName == QLatin1String("mouse"))
        return new MouseSetting();
    if (deviceName == QLatin1String("pointer"))
        return new PointerSetting();
    if (deviceName == QLatin1String("podmouse"))
        return new PodMouseSetting();
    if (deviceName == QLatin1String("keyboard"))
        return new KeyboardSetting();
    return nullptr;
}

QString DeviceConfigHelper::fileNameFor(const QString &key)
{
    QString name;
    name.reserve(key.size());
    for (const QChar c : key) {
        const bool unsafe =
            c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
        name += unsafe ? QLatin1Char('_') : c;
    }
    name.replace(QStringLiteral(".."), QStringLiteral("__"));
    if (name.isEmpty())
        name = QStringLiteral("_");
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    if (name.toUtf8().size() > DeviceConfigStore::MaxNameBytes) {
        // Cut to length and keep keys apart by a digest of the whole key.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
        while (name.toUtf8().size() > DeviceConfigStore::MaxNameBytes - digest.size() - 1)
            name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        name += QLatin1Char('-') + digest;
    }
    return name + QStringLiteral(".json");
}

bool DeviceConfigHelper::isSetAside(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("\\.corrupt-\\d{8}-\\d{6}(-\\d+)?$"));
    return pattern.match(fileName).hasMatch();
}

void DeviceConfigHelper::setAside(const QString &path, const QString &reason)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, target)) {
        QLOG_WARN() << "Settings file is not valid JSON (" << reason << "), kept aside as" << target;
    } else {
        QLOG_ERROR() << "Settings file is not valid JSON (" << reason
                     << ") and could not be renamed:" << path;
    }
}

void DeviceConfigHelper::loadAllDeviceSettings()
{
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    // Keys loaded from the file that saving writes for them. Such a file is the newest copy: a
    // file under another name with the same key is one that saving has since moved away from.
    QSet<QString> fromOwnFile;
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || isSetAside(entry.fileName()))
            continue;
        QJsonObject json;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            QLOG_WARN() << "Settings file cannot be read:" << entry.filePath() << file.errorString();
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError)
                setAside(entry.filePath(), error.errorString());
            else if (!doc.isObject())
                setAside(entry.filePath(), QStringLiteral("not an object"));
            else
                json = doc.object();
        }

        const BaseSetting probe(json);
        BaseSetting *setting = createForKind(probe.deviceName);
        if (!setting) {
            QLOG_WARN() << (QStringLiteral("setting创建失败: 可能是没有找到对应的设备类型: ") +
                            probe.deviceName)
                               .toUtf8()
                               .constData();
            continue;
        }
        setting->fromJson(json);
        const bool ownFile = entry.fileName() == fileNameFor(setting->key);
        QMutexLocker locker(&m_mapMutex);
        BaseSetting *&slot = m_settings[setting->key];
        if (slot && fromOwnFile.contains(setting->key) && !ownFile) {
            QLOG_INFO() << "Settings file left for the newer one of its key:" << entry.fileName();
            delete setting;
            continue;
        }
        if (slot)
            m_replaced.push_back(slot); // a device may still hold it
        slot = setting;
        if (ownFile)
            fromOwnFile.insert(setting->key);
    }
}

BaseSetting *DeviceConfigHelper::initDeviceSetting(const QString &key, IDeviceLogic *logic)
{
    QMutexLocker locker(&m_mapMutex);
    BaseSetting *setting = m_settings.value(key);
    if (!setting && logic) {
        setting = logic->createSetting();
        if (setting) {
            setting->key = key;
            m_settings.insert(key, setting);
        }
    }
    if (!setting) {
        const QString text = QStringLiteral("initDeviceSetting  - 没有setting，且没有setting的创建逻辑!");
        QLOG_ERROR() << text.toUtf8().constData();
        return nullptr;
    }
    if (!m_saved.contains(setting)) {
        m_saved.insert(setting);
        QMutexLocker settingLocker(&setting->lock());
        setting->addListener(
            [this, key, setting](const QString &name, const QVariant &, const QVariant &newValue) {
                QLOG_DEBUG() << (QStringLiteral("Save Setting Change:  key=") + key + QLatin1Char(' ') +
                                 name + QLatin1Char(' ') + newValue.toString())
                                    .toUtf8()
                                    .constData();
                write(setting);
            });
    }
    return setting;
}

bool DeviceConfigHelper::write(BaseSetting *setting)
{
    // Lock order: the object, then the file writes (a change saves while holding its object).
    QMutexLocker settingLocker(&setting->lock());
    const QByteArray bytes = setting->toJson(true);
    const QString path = m_folder + fileNameFor(setting->key);
    QMutexLocker writeLocker(&m_writeMutex);
    if (bytes.isEmpty() || !AppHelper::writeFile(path, bytes)) {
        QLOG_ERROR() << "Device settings could not be saved:" << path;
        return false;
    }
    return true;
}

bool DeviceConfigHelper::saveSetting(BaseSetting *setting)
{
    return setting && write(setting);
}

bool DeviceConfigHelper::saveAllSettings()
{
    bool ok = true;
    const QMap<QString, BaseSetting *> all = settings();
    for (BaseSetting *setting : all)
        ok = write(setting) && ok;
    return ok;
}

QMap<QString, BaseSetting *> DeviceConfigHelper::settings() const
{
    QMutexLocker locker(&m_mapMutex);
    return m_settings;
}
