#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "Tool/LangHelper.h"
#include "config/Configurations.h"
#include "device/DeviceTexts.h"
#include "logic/client/UpgradeClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <exception>

namespace {

QString noNeedUpdateText()
{
    return LangHelper::getUIString(QStringLiteral("i18n_no_need_update"),
                                   QStringLiteral("当前版本已经是最新的，不需要更新"));
}

bool isHttps(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Keeps letters, digits and ". - _" of a server text that becomes part of a file name.
QString reducedNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
            c == QLatin1Char('-') || c == QLatin1Char('_'))
            out.append(c);
    }
    // No name made of dots only, none with a leading dot.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

} // namespace

UpgradeHelper *UpgradeHelper::instance()
{
    static UpgradeHelper helper;
    return &helper;
}

UpgradeHelper::~UpgradeHelper()
{
    delete downloadClient;
}

QString UpgradeHelper::ownVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(KELVARIN_VERSION) : version;
}

QString UpgradeHelper::getCurrentVersion()
{
    const QString own = ownVersion();
    QFile file(AppHelper::GetAppDataPath() + QStringLiteral("/config/VERSION"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return own;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    const QVersionNumber fileVersion = QVersionNumber::fromString(text);
    // Only the parsed version: whatever follows it in the file never reaches names or reports.
    if (!fileVersion.isNull() && fileVersion > QVersionNumber::fromString(own))
        return fileVersion.toString();
    return own;
}

UpgradeClient *UpgradeHelper::upgradeClient()
{
    return UpgradeClient::instance();
}

// ---- Checks ----

UpgradeHelper::PackageAnswer UpgradeHelper::parsePackageAnswer(const QString &body)
{
    PackageAnswer answer;
    const QJsonObject object = JsonHelper::ParseString(body).object();
    // The code as a number or a text of digits; anything else is no answer of the service.
    answer.code = object.value(QStringLiteral("resp_code")).toVariant().toString().toInt(&answer.valid);
    if (!answer.valid)
        answer.code = 0;
    answer.message = object.value(QStringLiteral("resp_msg")).toString();
    const QJsonObject datas = object.value(QStringLiteral("datas")).toObject();
    answer.hasPackage = answer.valid && answer.code == 0 && !datas.isEmpty();
    if (!answer.hasPackage)
        return answer;
    answer.url = datas.value(QStringLiteral("url")).toString();
    answer.version = datas.value(QStringLiteral("version")).toString();
    answer.title = datas.value(QStringLiteral("title")).toString();
    answer.isMandatory = datas.value(QStringLiteral("is_mandatory")).toBool();
    answer.remark = datas.value(QStringLiteral("remark")).toString();
    answer.md5 = datas.value(QStringLiteral("md5")).toString();
    return answer;
}

void UpgradeHelper::storeAnswer(const PackageAnswer &answer)
{
    url = answer.url;
    version = answer.version;
    title = answer.title;
    md5 = answer.md5;
    QLOG_INFO() << "downloadUrl:" << HttpRedaction::url(url) << ", version:" << version;
}

void UpgradeHelper::checkUpdate(bool silent, bool honourIgnored)
{
    if (downloading) {
        QLOG_INFO() << "正在下载中";
        if (!silent)
            Toast::showTip(1, TNotify::tr("已有下载任务"), 2000);
        return;
    }
    try {
        checkDesktopUpdate(silent, honourIgnored);
    } catch (const std::exception &e) {
        QLOG_FATAL() << "Exception Happen!!" << e.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void UpgradeHelper::checkDesktopUpdate(bool silent, bool honourIgnored)
{
    // Answers name what gets installed: they are taken over https only.
    if (!isHttps(AppHelper::getApiBaseUrl())) {
        QLOG_WARN() << "[CheckUpdate] refused, the upgrade service is not reached over https:"
                    << AppHelper::getApiBaseUrl();
        if (!silent)
            Toast::showTip(2, TNotify::tr("检查更新失败"), 2000);
        return;
    }
    HttpRequest::RawHttpInterceptor *interceptor =
        upgradeClient()->checkUpdate(getCurrentVersion(), QStringLiteral("DesktopFull"));
    interceptor
        ->success([this, silent, honourIgnored](const QString &body) {
            handleDesktopAnswer(body, silent, honourIgnored);
        })
        ->fail([silent](const QString &error, int code) {
            QLOG_WARN() << "[CheckUpdate] request failed:" << HttpRedaction::body(error) << ",code" << code;
            if (!silent)
                Toast::showTip(2, TNotify::tr("检查更新失败"), 2000);
        });
}

void UpgradeHelper::handleDesktopAnswer(const QString &body, bool silent, bool honourIgnored)
{
    const PackageAnswer answer = parsePackageAnswer(body);
    if (!answer.valid) {
        // A portal page or another service's answer says nothing about the version.
        QLOG_WARN() << "[CheckUpdate] the answer is no upgrade answer:" << body.size() << "characters";
        if (!silent)
            Toast::showTip(2, TNotify::tr("检查更新失败"), 2000);
        return;
    }
    QLOG_INFO() << "[CheckUpdate]"
                << "Code:" << answer.code << ", Message:" << answer.message;
    if (answer.hasPackage) {
        storeAnswer(answer);
        if (honourIgnored && Configurations::get()->ignoreVersions().contains(
                                 QLatin1Char('[') + answer.version + QLatin1Char(']')))
            return;
        emit newVersion(answer.version, answer.isMandatory, answer.title, answer.remark);
        return;
    }
    if (!silent)
        Toast::showTip(1, noNeedUpdateText(), 2000);
    checkPackageUpdate();
}

void UpgradeHelper::checkPackageUpdate()
{
    if (!isHttps(AppHelper::getApiBaseUrl())) {
        QLOG_WARN() << "[CheckUpdate for DesktopUpgrade] refused, not over https:"
                    << AppHelper::getApiBaseUrl();
        return;
    }
    HttpRequest::RawHttpInterceptor *interceptor =
        upgradeClient()->checkUpdate(getCurrentVersion(), QStringLiteral("DesktopUpgrade"));
    interceptor
        ->success([this](const QString &body) {
            const PackageAnswer answer = parsePackageAnswer(body);
            if (!answer.valid) {
                QLOG_WARN() << "[CheckUpdate for DesktopUpgrade] the answer is no upgrade answer";
                return;
            }
            QLOG_INFO() << "[CheckUpdate for DesktopUpgrade]"
                        << "Code:" << answer.code << ", Message:" << answer.message;
            if (!answer.hasPackage)
                return;
            storeAnswer(answer);
            downloadToCache(answer.version, answer.md5);
        })
        ->fail([](const QString &error, int code) {
            QLOG_WARN() << "[CheckUpdate for DesktopUpgrade] request failed:" << HttpRedaction::body(error)
                        << ",code" << code;
        });
}

void UpgradeHelper::checkEditionUpdate(bool silent, bool honourIgnored)
{
    QString current = getCurrentVersion();
    current.remove(QLatin1Char('.'));
    upgradeClient()->requestDriverList(
        QStringLiteral("Shenvo_Talvex_Windows"), current,
        [this, silent, honourIgnored](int code, const QString &, const QString &reported,
                                      const QString &address, const QString &hash) {
            if (code != 0) {
                if (!silent)
                    Toast::showTip(1, noNeedUpdateText(), 2000);
                return;
            }
            if (honourIgnored && Configurations::get()->ignoreVersions().contains(
                                     QLatin1Char('[') + reported + QLatin1Char(']')))
                return;
            version = reported;
            url = address;
            // The list's checksum is the digest the download is verified against.
            md5 = hash;
            emit newVersion(reported, false, reported, QString());
        });
}

// ---- Downloads ----

QString UpgradeHelper::downloadFileName(const QString &address, const QString &packageVersion)
{
    const QString path = QUrl(address).path();
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString suffix = dot > slash ? reducedNamePart(path.mid(dot + 1)) : QString();
    return QStringLiteral("%1-win-%2.%3")
        .arg(QCoreApplication::applicationName(), reducedNamePart(packageVersion),
             suffix.isEmpty() ? QStringLiteral("bin") : suffix);
}

void UpgradeHelper::releaseClient()
{
    delete downloadClient;
    downloadClient = nullptr;
}

bool UpgradeHelper::beginDownload(const QString &path, const QString &packageVersion, const QString &digest,
                                  bool userVisible, QString *refusal)
{
    if (url.isEmpty()) {
        if (userVisible)
            QLOG_ERROR() << "下载地址为空!";
        else
            QLOG_WARN() << "下载地址为空!";
        *refusal = TNotify::tr("下载地址为空!");
        return false;
    }
    // Only what a digest vouches for, over https.
    if (!isHttps(url) || digest.trimmed().isEmpty()) {
        QLOG_WARN() << "download refused, no https address or no digest:" << HttpRedaction::url(url);
        *refusal = TNotify::tr("下载失败: 安装包地址必须是https并带有校验值");
        return false;
    }
    releaseClient();
    if (userVisible) {
        verifiedPath.clear();
        verifiedMd5.clear();
    }
    downloadClient = new HttpClient(url);
    HttpRequest::RawHttpInterceptor *interceptor = upgradeClient()->rawInterceptor(downloadClient);
    filePath = path;
    QLOG_INFO() << "filepath:" << filePath;
    downloadedBytes = 0;
    downloading = true;
    const int serial = ++downloadSerial;
    interceptor
        ->success([this, serial, path, digest, userVisible, packageVersion](const QString &) {
            if (serial != downloadSerial)
                return;
            downloading = false;
            const QString actual = fileMd5(path);
            if (actual.isEmpty() || actual != digest) {
                QLOG_WARN() << "File " << path << " verification failed.";
                QFile::remove(path);
                finishDownload(userVisible, TNotify::tr("下载失败: 文件校验失败"));
                return;
            }
            QLOG_INFO() << "下载完成";
            if (userVisible) {
                verifiedPath = path;
                verifiedMd5 = actual;
                emit downloadComplete(path);
                return;
            }
            QTimer::singleShot(3000, this, [this, path, packageVersion, digest]() {
                filePath = path;
                handleCachedPackage(packageVersion, digest);
            });
        })
        ->fail([this, serial, userVisible](const QString &error, int code) {
            if (serial != downloadSerial)
                return;
            downloading = false;
            QLOG_WARN() << "下载失败:" << HttpRedaction::body(error) << ",code" << code;
            finishDownload(userVisible,
                           TNotify::tr("下载失败: ") + (error.isEmpty() ? QString::number(code) : error));
        });
    // The digest is checked only at the end: a stream without end stops at the bound first.
    downloadClient->followSafeRedirects(true).maxDownloadSize(
        Configurations::get()->snapshot().programPackageMaxBytes);
    downloadClient->download(filePath, [this, serial, userVisible](qint64 total, qint64 chunk) {
        if (serial != downloadSerial)
            return;
        downloadedBytes += chunk;
        QLOG_INFO() << "total" << total << "size" << downloadedBytes;
        if (userVisible && total > 0)
            emit downloadProgress(qMin(1.0, double(downloadedBytes) / double(total)));
    });
    return true;
}

void UpgradeHelper::finishDownload(bool userVisible, const QString &failure)
{
    if (!userVisible)
        return;
    Toast::showTip(2, failure, 2000);
    emit downloadStop(failure);
}

QString UpgradeHelper::downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString UpgradeHelper::verifiedDownload() const
{
    if (verifiedPath.isEmpty() || fileMd5(verifiedPath) != verifiedMd5)
        return QString();
    return verifiedPath;
}

void UpgradeHelper::startDownload()
{
    if (downloading) {
        QLOG_WARN() << "正在下载中";
        return;
    }
    const QString folder = downloadFolder();
    AppHelper::makeDirIfMissing(folder);
    const QString path = folder + QLatin1Char('/') + downloadFileName(url, version);
    QString refusal;
    if (!beginDownload(path, version, md5, true, &refusal))
        finishDownload(true, refusal);
}

void UpgradeHelper::downloadToCache(const QString &packageVersion, const QString &digest)
{
    if (downloading) {
        QLOG_INFO() << "正在下载中";
        return;
    }
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/Cache");
    AppHelper::makeDirIfMissing(folder);
    QString refusal;
    beginDownload(folder + QLatin1Char('/') + downloadFileName(url, packageVersion), packageVersion, digest,
                  false, &refusal);
}

void UpgradeHelper::stopDownload()
{
    if (!downloading || !downloadClient)
        return;
    // The aborted request's late failure belongs to no download any more.
    ++downloadSerial;
    downloadClient->abort();
    downloading = false;
    QFile::remove(filePath);
    emit downloadStop(TNotify::tr("下载已终止"));
    releaseClient();
}
