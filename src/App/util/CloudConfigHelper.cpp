#include "util/CloudConfigHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "logic/client/ConfigClient.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"
#include "util/CloudConfigReply.h"
#include "util/JsonHelper.h"
#include "util/SpeedTestHelper.h"
#include "util/ZipReader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace CloudConfigDetail {

const char *const productsByTenantPath = "%1api-product/customerProduct/productsByTenantName";
const char *const jsonByProductIdPath = "%1api-product/projectSetting/jsonByProductId";
const QString cloudRoot = QStringLiteral("/config/device/cloud");
const QString cacheRoot = QStringLiteral("/Cache/device");
const int defaultProxyPort = 9199;

QString hexId(int id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// Package mode's type folder: "keyboard" for a keyboard, "mouse" for everything else.
QString typeFolder(const DeviceContext *device)
{
    return device && device->deviceType == 2 ? QStringLiteral("keyboard") : QStringLiteral("mouse");
}

// The product's folder name: its model, else its name followed by its code; each part reduced to
// a safe file-name component.
QString productFolderName(const QJsonObject &product)
{
    const QString model = product.value(QLatin1String("model")).toString();
    if (!model.isEmpty())
        return AppHelper::toSafeFileName(model);
    return AppHelper::toSafeFileName(product.value(QLatin1String("name")).toString()) +
           AppHelper::toSafeFileName(product.value(QLatin1String("code")).toString());
}

QJsonArray objectsOf(const QJsonValue &value)
{
    QJsonArray result;
    for (const QJsonValue &element : value.toArray())
        result.append(element.toObject());
    return result;
}

// Replaces the folder (relative to the data folder) by a new empty one: the new folder is made
// beside it and swapped in, so the old content goes only once its successor exists.
bool replaceWithEmptyFolder(const QString &relative)
{
    const QString data = AppHelper::GetAppDataPath();
    const QString target = data + relative;
    const QString staging = target + QStringLiteral(".new");
    const QString retired = target + QStringLiteral(".old");
    AppHelper::removeDir(staging, QString());
    AppHelper::removeDir(retired, QString());
    if (!QDir().mkpath(staging))
        return false;
    if (QFileInfo::exists(target) && !QDir().rename(target, retired)) {
        AppHelper::removeDir(staging, QString());
        return false;
    }
    if (!QDir().rename(staging, target))
        return false;
    AppHelper::removeDir(retired, QString());
    return true;
}

// The catalogue reply for the asking device (package mode: for the tenant's product list).
void respondDeviceJson(const QString &body, const QJsonObject &product, bool isPackage,
                       const CloudConfigHelper::CatalogueAsker &asker,
                       CloudConfigHelper::DeviceJsonCallback callback);

} // namespace CloudConfigDetail

ConfigClient *CloudConfigHelper::apiServer()
{
    static ConfigClient client;
    return &client;
}

DeviceContext *CloudConfigHelper::currentDevice()
{
    return RunEnv::currentDevice;
}

QString CloudConfigHelper::md5Text(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString CloudConfigHelper::tabNameKey(const QString &tabCode)
{
    const QString suffix = QStringLiteral("_H5");
    if (tabCode.size() > suffix.size() && tabCode.endsWith(suffix))
        return tabCode.left(tabCode.size() - suffix.size());
    return tabCode;
}

QString CloudConfigHelper::defaultProxyAddress()
{
    return QStringLiteral("%1:%2")
        .arg(Configurations::get()->snapshot().defaultProxyHost)
        .arg(CloudConfigDetail::defaultProxyPort);
}

QString CloudConfigHelper::readJsonFile(const QString &path, bool decrypt)
{
    QString result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return result;
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (decrypt)
        text = AppHelper::decryptText(text);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        QLOG_INFO() << "Failed to parse JSON document:" << path;
        return result;
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// ---- Tenant products and device catalogues ----

void CloudConfigHelper::requestCloudConfig(const QString &tenantName, RequestGroup::Done done)
{
    const auto group = RequestGroup::start(std::move(done));
    if (tenantName.isEmpty()) {
        group->end(true);
        return;
    }
    HttpRequest::RawHttpInterceptor *interceptor = apiServer()->requestGet(
        QLatin1String(CloudConfigDetail::productsByTenantPath), {{QStringLiteral("tenantName"), tenantName}});
    interceptor
        ->success([tenantName, group](const QString &body) {
            const QJsonObject reply = JsonHelper::ParseString(body).object();
            if (reply.isEmpty()) {
                QLOG_ERROR() << "requestCloudConfig failed: web data is empty";
                group->end(false);
                return;
            }
            if (!CloudConfigReply::isSuccess(reply)) {
                QLOG_ERROR() << "requestCloudConfig failed:" << CloudConfigReply::messageForLog(reply);
                group->end(false);
                return;
            }
            if (!reply.contains(QLatin1String("datas"))) {
                QLOG_ERROR() << "requestCloudConfig failed: datas is empty";
                group->end(false);
                return;
            }
            const QJsonArray products = reply.value(QLatin1String("datas")).toArray();
            if (products.isEmpty()) {
                QLOG_ERROR() << "requestCloudConfig failed: datas array is empty";
                group->end(false);
                return;
            }
            QLOG_INFO() << "requestCloudConfig: products datas count is " << products.size();
            // The old catalogues go only now that the server has answered with products.
            if (CloudConfigDetail::replaceWithEmptyFolder(CloudConfigDetail::cloudRoot +
                                                          QStringLiteral("/mouse"))) {
                QLOG_DEBUG() << "Clear local cloud/mouse ok!";
            } else {
                QLOG_DEBUG() << "Clear local cloud/mouse failed!";
            }
            QLOG_DEBUG() << "requestCloudConfig: tenantName:" << tenantName << " , products datas count is "
                         << products.size();
            QLOG_INFO() << "requestCloudConfig: tenantName:" << tenantName << " , products datas count is "
                        << products.size();
            for (const QJsonValue &product : products) {
                group->begin();
                requestDeviceJson(product.toObject(), [group](int code, const QString &, const QString &) {
                    group->end(code == 0);
                });
            }
            group->end(true);
        })
        ->fail([group](const QString &error, int code) {
            QLOG_ERROR() << "requestCloudConfig error:" << HttpRedaction::body(error) << ", code:" << code;
            group->end(false);
        });
}

void CloudConfigHelper::requestDeviceJson(int vid, int pid, int model, const QString &uuid,
                                          DeviceJsonCallback callback)
{
    requestDeviceJson(catalogueAsker(currentDevice()), vid, pid, model, uuid, std::move(callback));
}

void CloudConfigHelper::requestDeviceJson(const CatalogueAsker &asker, int vid, int pid, int model,
                                          const QString &uuid, DeviceJsonCallback callback)
{
    HttpRequest::RawHttpInterceptor *interceptor = nullptr;
    if (!uuid.isEmpty()) {
        QLOG_DEBUG() << "[云端配置] - requestDeviceJson. uuid:" << uuid << ", model:" << model;
        interceptor = apiServer()->requestProjectSetting(uuid, model);
    } else {
        QLOG_DEBUG() << "[云端配置] - requestDeviceJson. vid:" << CloudConfigDetail::hexId(vid)
                     << ", pid:" << CloudConfigDetail::hexId(pid) << ", model:" << model;
        interceptor = apiServer()->requestProjectSettingFor(vid, pid, model);
    }
    const QJsonObject product{{QStringLiteral("name"), QString::number(model)}};
    interceptor
        ->success([product, asker, callback](const QString &body) {
            CloudConfigDetail::respondDeviceJson(body, product, false, asker, callback);
        })
        ->fail([callback](const QString &error, int code) {
            QLOG_ERROR() << "[云端配置] - requestDeviceJson error:" << HttpRedaction::body(error)
                         << ", code:" << code;
            if (callback)
                callback(1, QStringLiteral("拉取设备请求失败"), QString());
        });
}

void CloudConfigHelper::requestDeviceJson(const QJsonObject &product, DeviceJsonCallback callback)
{
    const QString productId = product.value(QLatin1String("id")).toString();
    qDebug() << "CloudConfigHelper::requestDeviceJson " << productId;
    if (productId.isEmpty()) {
        if (callback)
            callback(1, QStringLiteral("product id is empty"), QString());
        return;
    }
    HttpRequest::RawHttpInterceptor *interceptor = apiServer()->requestGet(
        QLatin1String(CloudConfigDetail::jsonByProductIdPath), {{QStringLiteral("productId"), productId}});
    interceptor
        ->success([product, callback](const QString &body) {
            respondDeviceJsonSuccess(body, product, true, callback);
        })
        ->fail([callback](const QString &error, int code) {
            QLOG_ERROR() << "requestDeviceJson  error when package:" << HttpRedaction::body(error)
                         << ", code:" << code;
            if (callback)
                callback(1, QStringLiteral("拉取设备请求失败"), QString());
        });
}

CloudConfigHelper::CatalogueAsker CloudConfigHelper::catalogueAsker(const DeviceContext *device)
{
    CatalogueAsker asker;
    if (!device)
        return asker;
    const QString kind = device->factory ? device->factory->kind() : QString();
    asker.kind = kind.isEmpty() ? CloudConfigDetail::typeFolder(device) : kind;
    if (const ProductInfoPtr loaded = device->productInfo()) {
        asker.hasCatalogue = true;
        asker.loadedMd5 = loaded->md5;
    }
    return asker;
}

void CloudConfigHelper::respondDeviceJsonSuccess(const QString &body, const QJsonObject &product,
                                                 bool isPackage, DeviceJsonCallback callback)
{
    CloudConfigDetail::respondDeviceJson(body, product, isPackage, catalogueAsker(currentDevice()),
                                         std::move(callback));
}

void CloudConfigDetail::respondDeviceJson(const QString &body, const QJsonObject &product, bool isPackage,
                                          const CloudConfigHelper::CatalogueAsker &asker,
                                          CloudConfigHelper::DeviceJsonCallback callback)
{
    auto answer = [&callback](int code, const QString &message, const QString &folder) {
        if (callback)
            callback(code, message, folder);
    };
    const QJsonObject reply = JsonHelper::ParseString(body).object();
    if (!CloudConfigReply::isSuccess(reply)) {
        QLOG_ERROR() << "[云端配置] - requestDeviceJson failed:" << CloudConfigReply::messageForLog(reply);
        answer(1, QStringLiteral("获取Json失败"), QString());
        return;
    }
    const QJsonValue datasValue = reply.value(QLatin1String("datas"));
    const QJsonObject datas = datasValue.toObject();
    if (!datasValue.isObject() || datas.isEmpty()) {
        QLOG_ERROR() << "respondDeviceJsonSuccess failed: datas is empty";
        answer(1, QStringLiteral("datas is empty"), QString());
        return;
    }

    const QString md5 = datas.value(QLatin1String("md5")).toString();
    const QString folderName = CloudConfigDetail::productFolderName(product);
    if (!isPackage && asker.hasCatalogue) {
        QLOG_DEBUG() << "[云端配置] - md : " << md5 << " local : " << asker.loadedMd5;
        if (md5 == asker.loadedMd5) {
            QLOG_DEBUG() << "[云端配置] - Device Setting need not update";
            answer(0, QStringLiteral("已经是最新的,无需更新"), QString());
            return;
        }
    }

    QJsonObject document{{QStringLiteral("md5"), md5}};
    const QJsonObject data = datas.value(QLatin1String("data")).toObject();
    if (data.isEmpty()) {
        const QString text = QStringLiteral("[云端配置] - json中data为空");
        QLOG_DEBUG() << text;
        answer(1, text, QString());
        return;
    }
    QLOG_DEBUG() << "requestDeviceJson message:" << HttpRedaction::body(body);

    const QJsonObject driverSetting = data.value(QLatin1String("driverSetting")).toObject();
    if (driverSetting.isEmpty()) {
        answer(1, QStringLiteral("获取Json失败, driverSetting为空"), QString());
        QLOG_DEBUG() << "[云端配置] - json中kelvarin设置(driverSetting)为空";
        return;
    }
    document.insert(QStringLiteral("driverSetting"), driverSetting);
    document.insert(QStringLiteral("deviceTabs"),
                    CloudConfigDetail::objectsOf(data.value(QLatin1String("deviceTabs"))));
    for (const char *member : {"userSetting", "uiSetting", "uiPages", "others"})
        document.insert(QLatin1String(member), data.value(QLatin1String(member)).toObject());
    document.insert(QStringLiteral("identification"),
                    CloudConfigDetail::objectsOf(data.value(QLatin1String("identification"))));
    if (data.contains(QLatin1String("keyboardFunction")))
        document.insert(QStringLiteral("keyboardFunction"),
                        CloudConfigDetail::objectsOf(data.value(QLatin1String("keyboardFunction"))));

    const QString typeRoot =
        isPackage
            ? QStringLiteral("%1%2/%3").arg(QStringLiteral("/config/device"), QStringLiteral("/cloud"),
                                            CloudConfigDetail::typeFolder(CloudConfigHelper::currentDevice()))
            : QStringLiteral("%1/%2").arg(CloudConfigDetail::cacheRoot,
                                          AppHelper::toSafeFileName(asker.kind));
    QString leaf = QStringLiteral("%1.%2").arg(
        folderName, AppHelper::toSafeFileName(driverSetting.value(QLatin1String("device")).toString()));
    if (leaf == QLatin1String("."))
        leaf = QStringLiteral("_");
    const QString relative = typeRoot + QLatin1Char('/') + leaf;
    AppHelper::makeAppDataDir(relative);
    const QString folder = AppHelper::GetAppDataPath() + relative;

    const QString zipUrl = driverSetting.value(QLatin1String("deviceImages")).toString();
    QLOG_DEBUG() << "[云端配置] zipUrl:" << HttpRedaction::url(zipUrl);
    QLOG_INFO() << "[云端配置] zipUrl:" << HttpRedaction::url(zipUrl);

    const QString jsonPath = folder + QStringLiteral("/device.json");
    const QString saveFailed = QStringLiteral("[云端配置] save device.json fail.");
    // The catalogue names the server's MD5 only with its images in place: its device.json goes
    // in place once the images package is unpacked, else the old catalogue stays and the next
    // reply asks for the package again.
    auto catalogue = std::make_shared<QSaveFile>(jsonPath);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    if (!catalogue->open(QIODevice::WriteOnly | QIODevice::Text) || catalogue->write(bytes) != bytes.size()) {
        catalogue->cancelWriting();
        QLOG_INFO() << saveFailed << jsonPath;
        answer(1, saveFailed, QString());
        return;
    }
    auto commit = [catalogue, jsonPath, saveFailed]() {
        if (!catalogue->commit()) {
            QLOG_INFO() << saveFailed << jsonPath;
            return false;
        }
        QLOG_INFO() << "[云端配置] save device.json ok," << jsonPath;
        return true;
    };

    if (zipUrl.isEmpty()) {
        if (commit())
            answer(0, QStringLiteral("更新完成"), folder);
        else
            answer(1, saveFailed, QString());
    } else {
        CloudConfigHelper::downloadImagePackage(
            zipUrl, folder,
            [catalogue, commit, saveFailed, callback](int code, const QString &message,
                                                      const QString &unpacked) {
                if (code != 0) {
                    catalogue->cancelWriting();
                    QLOG_WARN() << "[云端配置] images package failed, the old catalogue stays:"
                                << catalogue->fileName();
                } else if (!commit()) {
                    if (callback)
                        callback(1, saveFailed, QString());
                    return;
                }
                if (callback)
                    callback(code, message, unpacked);
            });
    }
    QLOG_INFO() << "respondDeviceJsonSuccess  download cloudConfig ok";
}

// ---- Downloads and zip files ----

namespace {

// Addresses of downloads come from the server and no digest vouches for what they fetch.
bool isHttpsAddress(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty();
}

} // namespace

void CloudConfigHelper::downloadImagePackage(const QString &url, const QString &folder,
                                             DeviceJsonCallback callback)
{
    QLOG_DEBUG() << "downloadImage. url:" << HttpRedaction::url(url) << ", fileName:" << folder;
    auto answer = [callback](int code, const QString &message, const QString &answeredFolder) {
        if (callback)
            callback(code, message, answeredFolder);
    };
    if (!isHttpsAddress(url)) {
        QLOG_WARN() << "downloadImagePackage: refused, not an https address:" << HttpRedaction::url(url);
        answer(1, QStringLiteral("下载失败: 图片包地址必须是https"), QString());
        return;
    }
    const QString zipPath = folder + QStringLiteral("/temp.zip");
    QFile::remove(zipPath);
    const qint64 limit = Configurations::get()->snapshot().imagePackageMaxBytes;
    // A download that cannot start fails without a completion: the failure answers at once,
    // and only once.
    auto answered = std::make_shared<bool>(false);

    HttpClient client(url);
    HttpRequest::RawHttpInterceptor *interceptor = apiServer()->rawInterceptor(&client);
    interceptor
        ->success([zipPath, folder](const QString &) {
            QLOG_DEBUG() << "download " << zipPath << ", destPath!" << folder;
        })
        ->fail([zipPath, answered, answer](const QString &error, int code) {
            QLOG_WARN() << "下载失败:" << HttpRedaction::body(error) << ",code" << QString::number(code);
            *answered = true;
            QFile::remove(zipPath);
            answer(1, QStringLiteral("下载失败: ") + (error.isEmpty() ? QString::number(code) : error),
                   QString());
        })
        ->complete([zipPath, folder, answered, answer]() {
            if (*answered)
                return;
            *answered = true;
            const bool unpacked = extractZip(zipPath, folder, QStringLiteral(".json"));
            QFile::remove(zipPath);
            if (!unpacked) {
                answer(1, QStringLiteral("解压失败: ") + zipPath, QString());
                return;
            }
            answer(0, QStringLiteral("更新完成"), folder);
        });
    client.maxDownloadSize(limit).followSafeRedirects(true);
    client.download(zipPath,
                    [](qint64 total, qint64 size) { QLOG_INFO() << "total:" << total << "size:" << size; });
}

void CloudConfigHelper::downloadImage(const QString &url, const QString &fileName)
{
    QLOG_DEBUG() << "downloadImage. url:" << HttpRedaction::url(url) << ", fileName:" << fileName;
    if (!isHttpsAddress(url)) {
        QLOG_WARN() << "downloadImage: refused, not an https address:" << HttpRedaction::url(url);
        return;
    }
    const QString tempPath = fileName + QStringLiteral(".tmp");
    HttpClient client(url);
    HttpRequest::RawHttpInterceptor *interceptor = apiServer()->rawInterceptor(&client);
    interceptor
        ->success([tempPath](const QString &) { QLOG_DEBUG() << "download " << tempPath << " sccuess!"; })
        ->fail([tempPath](const QString &error, int code) {
            QLOG_WARN() << "下载失败:" << HttpRedaction::body(error) << ",code" << QString::number(code);
            QFile::remove(tempPath);
        })
        ->complete([tempPath, fileName]() {
            if (QFileInfo::exists(tempPath))
                renameFile(tempPath, fileName);
        });
    client.maxDownloadSize(Configurations::get()->snapshot().imagePackageMaxBytes).followSafeRedirects(true);
    client.download(tempPath,
                    [](qint64 total, qint64 size) { QLOG_INFO() << "total:" << total << "size:" << size; });
}

bool CloudConfigHelper::extractZip(const QString &zipPath, const QString &folder, const QString &skipSuffixes)
{
    QLOG_DEBUG() << "extract" << zipPath << "to" << folder;
    ZipReader::Options options;
    options.keepFolders = false;
    // The suffixes, given as ".json" or "json", several separated by commas or spaces.
    QStringList skipped;
    for (const QString &item :
         skipSuffixes.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        const QString suffix = item.startsWith(QLatin1Char('.')) ? item.mid(1) : item;
        if (!suffix.isEmpty())
            skipped << suffix.toLower();
    }
    if (!skipped.isEmpty()) {
        options.skip = [skipped](const QString &fileName) {
            const int dot = fileName.lastIndexOf(QLatin1Char('.'));
            return dot >= 0 && skipped.contains(fileName.mid(dot + 1).toLower());
        };
    }
    const qint64 limit = Configurations::get()->snapshot().imagePackageMaxBytes;
    options.maxEntryBytes = limit;
    options.maxTotalBytes = limit;
    // Empty entries pass the byte limit: their number has one of its own.
    options.maxEntries = imagePackageMaxEntries;
    const ZipReader::Result result = ZipReader::extract(zipPath, folder, options);
    if (!result.opened)
        QLOG_DEBUG() << "extract: cannot read" << zipPath << result.error;
    return result.complete;
}

bool CloudConfigHelper::renameFile(const QString &from, const QString &to)
{
    // rename(2) replaces an existing target in one step: the target is never missing.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        QLOG_DEBUG() << "文件重命名成功:" << from << "->" << to;
        return true;
    }
    QLOG_WARN() << "文件重命名失败:" << from << "->" << to;
    return false;
}

// ---- Proxy list and recommended tabs ----

namespace CloudConfigDetail {

// Stores the list when it differs from the configured one and makes its first address the
// current proxy server when none is set (for this run).
void applyProxyList(const QStringList &addresses, const QStringList &names)
{
    Configurations *config = Configurations::get();
    const AppConfig current = config->snapshot();
    const QString joined = addresses.join(QLatin1Char(';'));
    if (current.proxyList != joined) {
        config->setProxyList(joined);
        config->setProxyNameList(names.join(QLatin1Char(';')));
    }
    if (current.proxyServer.isEmpty())
        config->setProxyServerInMemory(addresses.value(0));
}

} // namespace CloudConfigDetail

void CloudConfigHelper::requestProxyList(ProxyListCallback callback)
{
    DeviceContext *device = currentDevice();
    const ProductInfoPtr product = device ? device->productInfo() : nullptr;
    if (!product || !product->useProxy)
        return;
    QLOG_DEBUG() << "CloudConfigHelper::requestProxyList";
    apiServer()
        ->requestServerList()
        ->success([callback](const QString &body) {
            const QJsonObject reply = JsonHelper::ParseString(body).object();
            if (!CloudConfigReply::isSuccess(reply)) {
                QLOG_ERROR() << "requestProxyList failed:" << CloudConfigReply::messageForLog(reply);
                return;
            }
            QLOG_DEBUG() << "requestProxyList success:" << HttpRedaction::body(body);
            QStringList addresses;
            QStringList names;
            for (const QJsonValue &element : reply.value(QLatin1String("datas")).toArray()) {
                const QJsonObject proxy = element.toObject();
                addresses << proxy.value(QLatin1String("ip")).toString();
                names << proxy.value(QLatin1String("address")).toString();
            }
            if (addresses.isEmpty())
                return;
            CloudConfigDetail::applyProxyList(addresses, names);
            QLOG_DEBUG() << "start proxy server speed test ...";
            SpeedTestHelper::getInstance()->testProxyServers();
            if (callback)
                callback(1, QStringLiteral("获取代理列表成功"));
        })
        ->fail([callback](const QString &error, int code) {
            QLOG_ERROR() << "requestProxyList error:" << HttpRedaction::body(error) << ", code:" << code;
            const QString address = defaultProxyAddress();
            QLOG_DEBUG() << "use default proxy: " + address;
            CloudConfigDetail::applyProxyList({address}, {QStringLiteral("default")});
            if (callback)
                callback(0, QStringLiteral("获取代理列表失败, 使用默认列表"));
        });
}

void CloudConfigHelper::requestRecommandations(const QString &deviceToken, RecommendationsCallback callback)
{
    QLOG_DEBUG() << "CloudConfigHelper::requestRecommandations";
    QString token = deviceToken;
    DeviceContext *device = currentDevice();
    if (token.isEmpty() && device)
        token = device->deviceToken.load();
    apiServer()
        ->requestTabList(token, QStringLiteral("tab"), false)
        ->success([callback](const QString &body) {
            QLOG_DEBUG() << "requestRecommandations:" << HttpRedaction::body(body);
            const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
            // A failed reply carries no tabs: the cached list stays and nobody is called back.
            if (!CloudConfigReply::isSuccess(reply)) {
                QLOG_ERROR() << "requestRecommendations failed:" << CloudConfigReply::messageForLog(reply);
                return;
            }
            const bool chinese = Configurations::get()->snapshot().language == QLatin1String("zh");
            QJsonArray kept;
            for (const QJsonValue &element : reply.value(QLatin1String("datas")).toArray()) {
                const QString code = element.toObject().value(QLatin1String("tabCode")).toString();
                if (chinese || LangHelper::containCode(tabNameKey(code)))
                    kept.append(element);
            }
            const QJsonObject result{{QStringLiteral("datas"), kept}};
            if (callback)
                callback(result);
            const QString path = AppHelper::GetAppDataPath() + QStringLiteral("/config/recommendations.json");
            if (!AppHelper::writeFile(path, QJsonDocument(result).toJson(QJsonDocument::Indented)))
                QLOG_WARN() << "无法打开文件:" << path;
        })
        ->fail([](const QString &error, int code) {
            QLOG_ERROR() << "requestRecommendations error:" << HttpRedaction::body(error)
                         << ", code:" << code;
        });
}
