// Background update packages: device configurations and program packages; the page-package check.
#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/ZipReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QVersionNumber>

namespace {

// A manifest is a small JSON object.
constexpr qint64 manifestMaxBytes = 1024 * 1024;

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

// The current device's model number; false without a current device. GUI thread, which writes
// the current device: packages are applied from the helper's timer there.
bool currentModel(int *model)
{
    const DeviceContext *context = RunEnv::currentDevice;
    if (!context)
        return false;
    *model = context->device ? int(context->device->model) : int(DeviceHardwareInfo::UnknownModel);
    return true;
}

} // namespace

QString UpgradeHelper::upgradePackageRecordPath()
{
    return dataPath(QStringLiteral("/config/upgrade_package.json"));
}

QString UpgradeHelper::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

void UpgradeHelper::handleCachedPackage(const QString &packageVersion, const QString &digest)
{
    const QString path = filePath;
    // Nothing of the package is read before it matches its digest.
    const QString actual = fileMd5(path);
    if (digest.isEmpty() || actual.isEmpty() || actual != digest) {
        QLOG_WARN() << "File " << path << " verification failed.";
        QFile::remove(path);
        return;
    }
    const QByteArray text = extractManifest(path);
    QLOG_DEBUG() << "extracted manifest:" << text.size() << "bytes";
    if (text.isNull()) {
        writeUpgradePackageJson(path, packageVersion, digest);
        return;
    }
    const Manifest manifest = parseManifest(text);
    if (!manifest.valid) {
        QLOG_WARN() << "Failed to parse JSON " << path << " : manifest is no JSON object";
        writeUpgradePackageJson(path, packageVersion, digest);
        return;
    }
    if (manifest.upgradeType.compare(QLatin1String("config"), Qt::CaseInsensitive) == 0)
        applyConfigPackage(path, packageVersion, digest, manifest.upgradeModels);
    else
        writeUpgradePackageJson(path, packageVersion, digest);
}

QByteArray UpgradeHelper::extractManifest(const QString &zipPath)
{
    QLOG_DEBUG() << "extractManifest:" << zipPath;
    QByteArray data;
    QString error;
    const bool found = ZipReader::readFile(
        zipPath,
        [](const QString &entryPath) {
            return entryPath.endsWith(QLatin1String("manifest.json"), Qt::CaseInsensitive);
        },
        &data, manifestMaxBytes, &error);
    if (!found) {
        QLOG_DEBUG() << "no manifest:" << error;
        return QByteArray();
    }
    if (data.isNull())
        data = QByteArray("");
    return data;
}

UpgradeHelper::Manifest UpgradeHelper::parseManifest(const QByteArray &text)
{
    Manifest manifest;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return manifest;
    const QJsonObject object = document.object();
    manifest.valid = true;
    manifest.upgradeType = object.value(QStringLiteral("upgrade_type")).toString();
    manifest.upgradeModels = object.value(QStringLiteral("upgrade_models")).toString();
    return manifest;
}

void UpgradeHelper::applyConfigPackage(const QString &path, const QString &packageVersion,
                                       const QString &digest, const QString &models)
{
    const QString actual = fileMd5(path);
    if (actual.isEmpty() || actual != digest) {
        QLOG_WARN() << "File " << path << " verification failed.";
        return;
    }
    QLOG_DEBUG() << "File verification passed.";

    const QString device = dataPath(QStringLiteral("/config/device"));
    const QString backup = dataPath(QStringLiteral("/config/device-bak"));
    const bool hadDevice = QFileInfo(device).isDir();
    const bool backedUp = copyDirectory(device, backup);
    if (!backedUp)
        QLOG_WARN() << "backup device config failed\n";

    if (!extractZip(path, AppHelper::GetAppDataPath())) {
        QLOG_WARN() << "Failed to unpack configuration package" << path << ", device configuration restored";
        if (backedUp) {
            QDir(device).removeRecursively();
            copyDirectory(backup, device);
        } else if (!hadDevice) {
            QDir(device).removeRecursively();
        }
        return;
    }

    const QString versionPath = dataPath(QStringLiteral("/config/VERSION"));
    QSaveFile versionFile(versionPath);
    if (!versionFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN() << "Failed to open file " << versionPath << " for writing.";
    } else {
        versionFile.write(packageVersion.toUtf8());
        if (versionFile.commit())
            QLOG_DEBUG() << "VERSION write successful.";
        else
            QLOG_WARN() << "Failed to open file " << versionPath << " for writing.";
    }

    int model = 0;
    const bool hasDevice = currentModel(&model);
    bool matched = false;
    if (hasDevice) {
        for (const QString &part : models.split(QLatin1Char(','))) {
            if (part.trimmed().toInt() == model) {
                QLOG_DEBUG() << "model match. need reload device config.";
                matched = true;
                break;
            }
        }
    }
    if (!hasDevice || matched)
        emit reloadDeviceConfig();
}

void UpgradeHelper::writeUpgradePackageJson(const QString &path, const QString &packageVersion,
                                            const QString &digest)
{
    QJsonObject record;
    record.insert(QStringLiteral("version"), packageVersion);
    record.insert(QStringLiteral("package_file"), path);
    record.insert(QStringLiteral("md5"), digest);
    const QString recordPath = upgradePackageRecordPath();
    AppHelper::makeDirIfMissing(QFileInfo(recordPath).absolutePath());
    QSaveFile file(recordPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(record).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        QLOG_WARN() << "Failed to create JSON file." << recordPath;
        return;
    }
    QLOG_DEBUG() << "JSON file created successfully.";
    emit newPackage();
}

bool UpgradeHelper::checkLocalUpgradePackage()
{
    QFile file(upgradePackageRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString packageFile = record.value(QStringLiteral("package_file")).toString();
    const QString digest = record.value(QStringLiteral("md5")).toString();
    QLOG_DEBUG() << "package_file:" << packageFile << ", md5:" << digest;
    // A package handed over once and still recorded could not be installed: the program starts.
    if (record.value(QStringLiteral("handed_over")).toBool()) {
        QLOG_WARN() << "Recorded package " << packageFile << " was handed over before; not again.";
        return false;
    }
    if (packageFile.isEmpty() || digest.isEmpty())
        return false;
    if (!QFileInfo::exists(packageFile)) {
        QLOG_DEBUG() << "File " << packageFile << " does not exist.";
        return false;
    }
    if (fileMd5(packageFile) == digest) {
        QLOG_DEBUG() << "File verification passed.";
        return true;
    }
    QLOG_DEBUG() << "File " << packageFile << " verification failed.";
    return false;
}

bool UpgradeHelper::copyDirectory(const QString &source, const QString &destination)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir() || sourceInfo.isSymLink()) {
        QLOG_WARN() << "Source directory does not exist:" << source;
        return false;
    }
    QDir target(destination);
    if (target.exists())
        target.removeRecursively();
    if (!QDir().mkpath(destination))
        QLOG_WARN() << "Failed to create backup directory:" << destination;

    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QString to = destination + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            copyDirectory(entry.filePath(), to);
        } else if (!QFile::copy(entry.filePath(), to)) {
            QLOG_WARN() << "Failed to copy file:" << entry.filePath() << "to" << to;
            return false;
        }
    }
    return true;
}

bool UpgradeHelper::extractZip(const QString &zipPath, const QString &destination)
{
    ZipReader::Options options;
    options.keepFolders = true;
    const ZipReader::Result result = ZipReader::extract(zipPath, destination, options);
    if (!result.complete)
        QLOG_WARN() << "extractZip" << zipPath << "incomplete:" << result.error;
    return result.complete;
}

bool UpgradeHelper::ensureDir(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        QDir().mkdir(path);
    return QFileInfo(path).isDir();
}

void UpgradeHelper::checkH5Update(int vid, int pid, int model, const QString &appId, const QString &h5Version)
{
    HttpRequest::RawHttpInterceptor *interceptor = upgradeClient()->checkH5Update(vid, pid, model);
    interceptor->success([this, appId, h5Version](const QString &body) {
        const QJsonObject object = JsonHelper::ParseString(body).object();
        const int code = object.value(QStringLiteral("resp_code")).toInt();
        QLOG_INFO() << "[CheckH5Update]"
                    << "Code:" << code << ", Message:" << object.value(QStringLiteral("resp_msg")).toString();
        if (code != 0)
            return;
        const QJsonObject datas = object.value(QStringLiteral("datas")).toObject();
        if (!datas.contains(appId))
            return;
        const QJsonObject package = datas.value(appId).toObject();
        const QString address = package.value(QStringLiteral("url")).toString();
        const QString serverVersion = package.value(QStringLiteral("version")).toString();
        QLOG_INFO() << "downloadUrl:" << HttpRedaction::url(address) << ", version:" << serverVersion;
        const QVersionNumber local = QVersionNumber::fromString(h5Version);
        const QVersionNumber remote = QVersionNumber::fromString(serverVersion);
        if (!local.isNull() && !remote.isNull() && remote > local)
            downloadH5(address);
    });
}

void UpgradeHelper::downloadH5(const QString &address)
{
    QLOG_DEBUG() << "UpgradeHelper::downloadH5:" << HttpRedaction::url(address);
}
