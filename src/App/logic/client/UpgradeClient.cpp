#include "logic/client/UpgradeClient.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVersionNumber>

#include <cmath>

namespace {

const char *const checkUpdatePath = "%1api-product/versionManagement/mainAppId";
const char *const h5UpdatePath = "%1api-product/versionManagement/getAppletPackages";

QString newVersionText()
{
    return QStringLiteral("新版本");
}

QString noNewVersionText()
{
    return QStringLiteral("无新版本");
}

// Why an entry's package may not be offered; empty when it may.
QString unsafePackageReason(const QString &downloadUrl, const QString &hashCode)
{
    const QUrl url(downloadUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QStringLiteral("download address is not https");
    if (hashCode.trimmed().isEmpty())
        return QStringLiteral("no checksum");
    return QString();
}

} // namespace

UpgradeClient *UpgradeClient::instance()
{
    static UpgradeClient client;
    return &client;
}

UpgradeClient::UpgradeClient() : BaseClient(QString(), 0) {}

HttpRequest::RawHttpInterceptor *UpgradeClient::checkUpdate(const QString &appVersion,
                                                            const QString &packageType)
{
    HttpClient client(QString::fromLatin1(checkUpdatePath).arg(AppHelper::getApiBaseUrl()));
    client.param(QStringLiteral("appId"), applicationId());
    client.param(QStringLiteral("appVersion"), appVersion);
    client.param(QStringLiteral("platform"), QStringLiteral("Windows"));
    client.param(QStringLiteral("packageType"), packageType);
    QLOG_DEBUG() << "checkUpdate. applicationId:" << applicationId() << ", appVersion:" << appVersion
                 << ", packageType:" << packageType;
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.get();
    return interceptor;
}

HttpRequest::RawHttpInterceptor *UpgradeClient::checkH5Update(int vid, int pid, int model)
{
    const QString url = QString::fromLatin1(h5UpdatePath).arg(AppHelper::getApiBaseUrl());
    QJsonObject object;
    object.insert(QStringLiteral("vid"), QString(QStringLiteral("0x") + QString::number(vid, 16)));
    object.insert(QStringLiteral("pid"), QString(QStringLiteral("0x") + QString::number(pid, 16)));
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("appId"), applicationId());
    object.insert(QStringLiteral("type"), QStringLiteral("0"));
    const QString body = QString::fromUtf8(QJsonDocument(object).toJson());
    HttpClient client(url);
    client.json(body);
    QLOG_DEBUG() << "UpgradeClient::checkH5Update:" << url << ":" << body;
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.post();
    return interceptor;
}

QString UpgradeClient::driverListUrl()
{
    const AppConfig config = Configurations::get()->snapshot();
    return QStringLiteral("%1://%2/goods_drive/getDriveList").arg(config.apiScheme, config.driverListServer);
}

QString UpgradeClient::currentModelText()
{
    const DeviceContext *context = RunEnv::currentDevice;
    if (!context || !context->device)
        return QStringLiteral("-1");
    return QString::number(int(context->device->model));
}

void UpgradeClient::requestDriverList(const QString &productKey, const QString &currentVersion,
                                      DriverListCallback callback)
{
    HttpClient client(driverListUrl());
    client.param(QStringLiteral("limit"), 10000);
    HttpRequest::RawHttpInterceptor *interceptor = rawInterceptor(&client);
    client.get();
    interceptor
        ->success([productKey, currentVersion, callback](const QString &body) {
            // Runs on the sending thread, which owns the current device.
            const DriverListVerdict verdict =
                evaluateDriverList(body, productKey, currentVersion, currentModelText());
            if (callback)
                callback(verdict.code, verdict.message, verdict.version, verdict.downloadUrl,
                         verdict.hashCode);
        })
        ->fail([callback](const QString &body, int code) {
            if (callback)
                callback(code, body, QString(), QString(), QString());
        });
}

UpgradeClient::DriverListVerdict UpgradeClient::evaluateDriverList(const QString &reply,
                                                                   const QString &productKey,
                                                                   const QString &currentVersion,
                                                                   const QString &model)
{
    DriverListVerdict verdict;
    verdict.message = noNewVersionText();

    const QJsonObject root = JsonHelper::ParseString(reply).object();
    const QJsonValue list = root.value(QLatin1String("data"));
    // The code read as an integer: anything but a whole non-zero number counts as 0.
    const QJsonValue code = root.value(QLatin1String("resp_code"));
    const bool failed =
        code.isDouble() && std::trunc(code.toDouble()) == code.toDouble() && code.toDouble() != 0;
    if (failed || !list.isArray())
        return verdict;

    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    QVersionNumber best = current;
    QJsonObject bestEntry;
    const bool matchModel = productKey == modelMatchedProductKey();
    const QRegularExpression modelPattern(QStringLiteral(".") + QRegularExpression::escape(model) +
                                              QStringLiteral("."),
                                          QRegularExpression::DotMatchesEverythingOption);

    const QJsonArray entries = list.toArray();
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QString desc = entry.value(QLatin1String("Desc")).toString();
        if (!desc.contains(productKey))
            continue;
        if (matchModel) {
            if (!modelPattern.match(desc).hasMatch()) {
                QLOG_DEBUG() << desc << "  ,not match,model " << model;
                continue;
            }
            QLOG_DEBUG() << desc << "  match,model " << model;
        }
        const QString versionCode = entry.value(QLatin1String("VersionCode")).toString();
        const QVersionNumber version =
            QVersionNumber::fromString(QString(versionCode).remove(QLatin1Char('.')));
        QLOG_DEBUG() << "checkUpdate_shenvo: prodDesc:" << productKey
                     << "  ,serVersion : " << version.toString() << ",currentVersion " << current.toString();
        if (version <= current)
            continue;
        const QString downloadUrl = entry.value(QLatin1String("DownloadURL")).toString();
        const QString reason =
            unsafePackageReason(downloadUrl, entry.value(QLatin1String("HashCode")).toString());
        if (!reason.isEmpty()) {
            QLOG_WARN() << "UpgradeClient: package" << versionCode << "of" << desc << "at"
                        << HttpRedaction::url(downloadUrl) << "not offered:" << reason;
            continue;
        }
        // Of equal versions the first in the list stays.
        if (version > best) {
            best = version;
            bestEntry = entry;
        }
    }

    if (best > current) {
        QLOG_DEBUG() << "checkUpdate_shenvo:Find new upgrade packages. prodDesc:" << productKey
                     << "  ,webLastVersion : " << best.toString() << ",currentVersion " << current.toString();
        qDebug() << "checkUpdate_shenvo: Find new upgrade packages. prodDesc:" << productKey
                 << "  ,webLastVersion : " << best.toString() << ",currentVersion " << current.toString();
        verdict.code = 0;
        verdict.message = newVersionText();
        verdict.version = bestEntry.value(QLatin1String("VersionCode")).toString();
        verdict.downloadUrl = bestEntry.value(QLatin1String("DownloadURL")).toString();
        verdict.hashCode = bestEntry.value(QLatin1String("HashCode")).toString();
    }
    return verdict;
}
