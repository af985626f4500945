#include "logic/businessLogic/cefProxy/Handle_Device.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/WebMainWindow.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QTimer>

namespace {

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString hexId(int id)
{
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

// A plain file-name component: no separators, not "." or "..".
bool plainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar());
}

// The current device's product record, shared so that it outlives a device leaving meanwhile.
ProductInfoPtr currentProduct()
{
    QMutexLocker lock(&RunEnv::registryMutex);
    return RunEnv::currentDevice ? RunEnv::currentDevice->productInfo() : nullptr;
}

struct ProductInfoV2Registration
{
    ProductInfoV2Registration()
    {
        IDistributor::instance()->registerMethod(
            QStringLiteral("device/productInfo/v2"), QStringLiteral("获取产品信息和各种配置"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                RestfulResult result(QStringLiteral("device/productInfo/v2"));
                const ProductInfoPtr product = currentProduct();
                if (!product)
                    return result.success(QStringLiteral("执行成功"), QStringLiteral("当前无设备"));
                if (product->md5.isEmpty())
                    return result.success(QStringLiteral("执行成功"), QStringLiteral("非云端设备"));
                const QJsonObject whole = product->toJson();
                QJsonObject object;
                object.insert(QStringLiteral("devTabs"), whole.value(QStringLiteral("devTabs")));
                for (const char *key : {"driverSetting", "uiSetting", "uiPages", "others"})
                    object.insert(QLatin1String(key), whole.value(QLatin1String(key)));
                object.insert(QStringLiteral("isFirstOpened"),
                              Configurations::get()->snapshot().isFirstOpened);
                if (product->ledControl)
                    object.insert(QStringLiteral("ledControl"), true);
                object.insert(QStringLiteral("hasServiceCenterPage"), product->hasDevServiceCenterPage);
                object.insert(QStringLiteral("serviceCenterContactInfo"), product->serviceCenterContactInfo);
                object.insert(QStringLiteral("serviceCenterContactImage"),
                              product->serviceCenterContactImage);
                return result.success(QStringLiteral("执行成功"), compactJson(object));
            },
            false);
    }
};

ProductInfoV2Registration productInfoV2Registration;
Handle_Device handleDevice;

} // namespace

Handle_Device::Snapshot Handle_Device::currentDevice()
{
    Snapshot snapshot;
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context)
        return snapshot;
    snapshot.present = true;
    snapshot.deviceToken = context->deviceToken.load();
    snapshot.bluetooth = context->isBluetooth();
    if (const DeviceIdentifierPtr ident = context->deviceIdent()) {
        snapshot.identVid = ident->vid;
        snapshot.identPid = ident->pid;
        snapshot.identUuid = ident->uuid;
        snapshot.rawdata = ident->isRawdata;
    }
    if (const ProductInfoPtr product = context->productInfo())
        snapshot.folder = product->folder;
    if (DeviceHardwareInfo *device = context->device) {
        snapshot.serialNumber = device->serialNumber.load();
        snapshot.model = device->model.load();
        snapshot.firmwareVersion = device->firmwareVersion.load();
        snapshot.product = device->product;
        snapshot.multiCode = device->multiCode.load();
        snapshot.bleMac = device->address;
        snapshot.battery = device->currentStatus().battery;
    }
    return snapshot;
}

QJsonObject Handle_Device::productObject(const ProductInfo &product)
{
    QJsonObject object = product.toJson();
    object.insert(QStringLiteral("displayName"), product.displayName);
    object.insert(QStringLiteral("device"), product.name);
    object.insert(QStringLiteral("productDesc1"), product.productDesc1);
    object.insert(QStringLiteral("userManual"), product.userManual);
    object.insert(QStringLiteral("serviceImage"), product.serviceImage);
    object.insert(QStringLiteral("hasServiceCenterPage"), product.hasDevServiceCenterPage);
    object.insert(QStringLiteral("serviceCenterContactInfo"), product.serviceCenterContactInfo);
    object.insert(QStringLiteral("serviceCenterContactImage"), product.serviceCenterContactImage);
    object.insert(QStringLiteral("brandImage"), imageToBase64(product.brandImage));
    object.insert(QStringLiteral("productImage"), imageToBase64(product.productImage));
    if (!product.aiChatImage.isEmpty())
        object.insert(QStringLiteral("aiChatImage"), imageToBase64(product.aiChatImage));
    if (!product.backgroundColor.isEmpty())
        object.insert(QStringLiteral("backgroundColor"), product.backgroundColor);
    if (!product.aiThemeColor.isEmpty())
        object.insert(QStringLiteral("aiThemeColor"), product.aiThemeColor);
    if (!product.buttons.isEmpty()) {
        const QJsonDocument buttons = QJsonDocument::fromJson(product.buttons.toUtf8());
        if (buttons.isArray())
            object.insert(QStringLiteral("buttons"), buttons.array());
        else
            QLOG_WARN() << "buttons Failed to convert to QJsonArray.";
    }
    const std::pair<const char *, bool> flags[] = {{"mKeyShortClick", product.mKeyShortClick},
                                                   {"ledControl", product.ledControl},
                                                   {"mKeyGoogleEngine", product.mKeyGoogleEngine},
                                                   {"hasGuidePage", product.hasGuidePage}};
    for (const auto &flag : flags) {
        if (flag.second)
            object.insert(QLatin1String(flag.first), true);
    }
    object.insert(QStringLiteral("isFirstOpened"), Configurations::get()->snapshot().isFirstOpened);
    QString email = product.emailAddress;
    if (email.isEmpty()) {
        email = Configurations::get()->value(QStringLiteral("/Setting/DefaultContactEmail")).toString();
        if (email.isEmpty())
            email = InstallationDefaults::contactEmail();
    }
    object.insert(QStringLiteral("emailAddress"), email);
    if (!product.copyRight.isEmpty())
        object.insert(QStringLiteral("copyRight"), product.copyRight);
    if (!product.telephone.isEmpty())
        object.insert(QStringLiteral("telephone"), product.telephone);
    return object;
}

QJsonObject Handle_Device::guideObject(const ProductInfo &product)
{
    const std::pair<const char *, const QString *> images[] = {
        {"productTypeImage", &product.productTypeImage},
        {"productMImage", &product.productMImage},
        {"productTransImage", &product.productTransImage},
        {"productAiImage", &product.productAiImage},
        {"productBottomImage", &product.productBottomImage},
        {"productAllkeysImage", &product.productAllkeysImage}};
    QJsonObject object;
    for (const auto &image : images) {
        if (!image.second->isEmpty())
            object.insert(QLatin1String(image.first), imageToBase64(*image.second));
    }
    return object;
}

QString Handle_Device::imageToBase64(const QString &path)
{
    QPixmap pixmap;
    pixmap.load(path);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.isNull())
        pixmap.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QString Handle_Device::multiCodeText(const QByteArray &reply)
{
    if (reply.size() < 3)
        return QString();
    const int length = static_cast<unsigned char>(reply.at(2)) - 2;
    if (length < 0 || 4 + length > reply.size()) {
        QLOG_WARN() << "multi-code reply with a bad length byte:" << static_cast<unsigned char>(reply.at(2))
                    << "reply size" << reply.size();
        return QString();
    }
    return QString::fromLatin1(reply.mid(4, length).toHex());
}

QByteArray Handle_Device::loginBody(const Snapshot &device, qint64 nowMs)
{
    QJsonObject body;
    body.insert(QStringLiteral("sn"), device.serialNumber);
    body.insert(QStringLiteral("model"), device.model);
    body.insert(QStringLiteral("platform"), QStringLiteral("Windows"));
    body.insert(QStringLiteral("product"), device.product);
    body.insert(QStringLiteral("version"), UpgradeHelper::getCurrentVersion());
    if (device.bluetooth) {
        body.insert(QStringLiteral("uuid"), device.identUuid);
        body.insert(QStringLiteral("bleMac"), device.bleMac);
    } else {
        body.insert(QStringLiteral("vid"), hexId(device.identVid));
        body.insert(QStringLiteral("pid"), hexId(device.identPid));
    }
    body.insert(QStringLiteral("sign"), QString::number(nowMs));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString Handle_Device::deviceLogin(const Snapshot &device)
{
    QLOG_DEBUG() << "设备登录";
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/device/loginForDevice")));
    request.setRawHeader("content-type", "application/json");
    QNetworkReply *reply = manager.post(request, loginBody(device, QDateTime::currentMSecsSinceEpoch()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(loginTimeoutMs, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    QString token;
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonObject datas =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("datas")).toObject();
        QLOG_DEBUG() << "datas : "
                     << (datas.contains(QStringLiteral("deviceToken")) ? "(token)" : "(no token)");
        token = datas.value(QStringLiteral("deviceToken")).toString();
    } else {
        QLOG_DEBUG() << "device login failed:" << HttpRedaction::error(reply);
    }
    reply->deleteLater();
    return token;
}

Handle_Device::Handle_Device()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, DistributorHandler handler,
                                bool synchronous = false) {
        registry->registerMethod(QLatin1String(name), QString::fromUtf8(description), std::move(handler),
                                 synchronous);
    };
    const auto settingsMethod = [](RestfulResult (*method)(const Items &)) {
        return [method](QList<QVariant> *, QMap<QString, QVariant> *items) {
            return method(items ? *items : Items());
        };
    };
    const auto readMethod = [](RestfulResult (*method)()) {
        return [method](QList<QVariant> *, QMap<QString, QVariant> *) { return method(); };
    };

    add("device/current", "获取当前设备信息", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/current"));
        QJsonObject object;
        // Host and port only: pages never see proxy credentials. Read before the registry lock,
        // which the proxy rule takes itself.
        const QString mainlandProxy =
            AppHelper::proxyLogText(AppHelper::proxyServerFor(0)).remove(QStringLiteral("9199"));
        const QString otherProxy =
            AppHelper::proxyLogText(AppHelper::proxyServerFor(1)).remove(QStringLiteral("9199"));
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            DeviceContext *context = RunEnv::currentDevice;
            if (!context)
                return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                               QStringLiteral("当前无设备!")));
            const int area = RunEnv::area;
            object.insert(QStringLiteral("area"), area == 0   ? QStringLiteral("No Set")
                                                  : area == 1 ? QStringLiteral("Mainland")
                                                  : area == 2 ? QStringLiteral("Other(No Mainland)")
                                                              : QStringLiteral("未知"));
            QJsonObject product = context->productInfo() ? context->productInfo()->toJson() : QJsonObject();
            product.insert(QStringLiteral("Connect: 1 Interface Connect(Mainland)"), mainlandProxy);
            product.insert(QStringLiteral("Connect: 1 Interface Connect(Other, No Mainland)"), otherProxy);
            product.insert(
                QStringLiteral("Connect: 2 Google ASR Connect"),
                AppHelper::proxyLogText(qEnvironmentVariable("GRPC_PROXY")).remove(QStringLiteral("9199")));
            object.insert(QStringLiteral("product"), product);
            const DeviceIdentifierPtr ident = context->deviceIdent();
            object.insert(QStringLiteral("ident"), ident ? ident->toJson() : QJsonObject());
            if (DeviceHardwareInfo *device = context->device) {
                object.insert(QStringLiteral("vid"), hexId(device->vendorId));
                object.insert(QStringLiteral("pid"), hexId(device->productId));
                object.insert(QStringLiteral("sn"), device->serialNumber.load());
            }
            object.insert(QStringLiteral("uuid"), ident ? ident->uuid : QString());
            object.insert(QStringLiteral("address"), RunEnv::location.load());
            object.insert(QStringLiteral("model"), ident ? ident->model : 0);
        }
        return result.success(QStringLiteral("获取成功"), object);
    });
    add("device/getImageList", "获取当前设备产品信息所有的图片文件名",
        [](QList<QVariant> *, QMap<QString, QVariant> *) {
            RestfulResult result(QStringLiteral("device/getImageList"));
            const Snapshot device = currentDevice();
            if (!device.present)
                return result.success(QStringLiteral("执行成功"));
            const QStringList names =
                QDir(device.folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::NoSort);
            QJsonObject object{{QStringLiteral("imageListPath"), device.folder},
                               {QStringLiteral("imageListName"), names.join(QLatin1Char(','))}};
            return result.success(QStringLiteral("执行成功"), compactJson(object));
        });
    add("device/getIsFirstOpenedStatus", "获取当前应用是否首次打开",
        [](QList<QVariant> *, QMap<QString, QVariant> *) {
            RestfulResult result(QStringLiteral("device/getIsFirstOpenedStatus"));
            if (!currentDevice().present)
                return result.success(QStringLiteral("执行成功"));
            return result.success(QStringLiteral("执行成功"),
                                  compactJson({{QStringLiteral("isFirstOpened"),
                                                Configurations::get()->snapshot().isFirstOpened}}));
        });
    add(
        "device/setPrivateEnableStatus", "设置隐私协议值",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            QLOG_DEBUG() << "device/setPrivateEnableStatus ";
            RestfulResult result(QStringLiteral("device/setPrivateEnableStatus"));
            WebMainWindow *window = AppHelper::getInstance()->mainWindow();
            DeviceContext *context = window ? window->deviceContext() : nullptr;
            if (!context) {
                QLOG_DEBUG() << "device/setPrivateEnableStatus context =0 ";
                return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                               QStringLiteral("当前无设备!")));
            }
            if (!items || items->isEmpty())
                return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                                               QStringLiteral("请求没有参数")));
            if (items->contains(QStringLiteral("privateStatus"))) {
                const QString text = items->value(QStringLiteral("privateStatus")).toString().trimmed();
                const bool consent =
                    text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == "1";
                const int model = context->device ? context->device->model.load() : 0;
                const QString serial = context->device ? context->device->serialNumber.load() : QString();
                Configurations::get()->setConsentPrivate(consent ? 1 : 0, model);
                window->setPrivacyWindowHidden(true);
                if (HttpRequest::RawHttpInterceptor *request =
                        MainClientV2::instance()->updatePrivacyStatus(serial, consent)) {
                    request
                        ->success([serial, consent](const QString &body) {
                            const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
                            if (reply.value(QStringLiteral("resp_code")).toVariant().toString().toInt() == 0)
                                QLOG_DEBUG() << "privacy status stored" << serial << consent;
                            else
                                QLOG_DEBUG() << "privacy status not stored"
                                             << HttpRedaction::message(
                                                    reply.value(QStringLiteral("resp_msg")).toString());
                        })
                        ->fail([](const QString &error, int code) {
                            QLOG_DEBUG()
                                << "privacy status request failed" << HttpRedaction::message(error) << code;
                        });
                }
                // A refusal ends the program: no pages are built on a context the quit deletes.
                if (!consent)
                    window->quitApplication();
                else // the window lives in the browser library: reached by name
                    QMetaObject::invokeMethod(window, "initDeviceUi", Qt::DirectConnection,
                                              Q_ARG(DeviceContext *, context));
            }
            return result.success(QStringLiteral("执行成功"), QStringLiteral("{}"));
        },
        true);
    add("device/getImage", "获取当前设备产品信息的某张图片,可一次获取多张图片",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            RestfulResult result(QStringLiteral("device/getImage"));
            const Snapshot device = currentDevice();
            if (!device.present)
                return result.success(QStringLiteral("执行成功"));
            if (!items || items->isEmpty())
                return result.error(1, QStringLiteral("请求没有参数"));
            if (!items->contains(QStringLiteral("imageListName")))
                return result.error(1, QStringLiteral("请求图片参数为空"));
            QJsonArray images;
            const QStringList names =
                items->value(QStringLiteral("imageListName")).toString().split(QLatin1Char(','));
            for (const QString &name : names) {
                if (name.isEmpty())
                    continue;
                if (!plainFileName(name)) {
                    QLOG_WARN() << "device/getImage: not a plain file name:" << name;
                    continue;
                }
                const QString path = device.folder + QLatin1Char('/') + name;
                if (QFileInfo::exists(path))
                    images.append(QJsonObject{{QStringLiteral("imageName"), name},
                                              {QStringLiteral("imageData"), imageToBase64(path)}});
            }
            return result.success(QStringLiteral("执行成功"),
                                  compactJson({{QStringLiteral("imageArray"), images}}));
        });
    add("device/getBatteryValue", "获取当前设备电池电量值", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/getBatteryValue"));
        const Snapshot device = currentDevice();
        if (!device.present)
            return result.success(QStringLiteral("执行成功"));
        return result.success(QStringLiteral("执行成功"), compactJson({{QStringLiteral("batteryValue"),
                                                                        QString::number(device.battery)}}));
    });
    add("device/productInfo", "获取产品信息", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/productInfo"));
        const ProductInfoPtr product = currentProduct();
        if (!product)
            return result.success(QStringLiteral("执行成功"));
        return result.success(QStringLiteral("执行成功"), compactJson(productObject(*product)));
    });
    add("device/guideiInfo", "获取向导页信息", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/GuideiInfo"));
        const ProductInfoPtr product = currentProduct();
        if (!product)
            return result.success(QStringLiteral("执行成功"));
        return result.success(QStringLiteral("执行成功"), compactJson(guideObject(*product)));
    });
    add("device/mouse/dpiConfig", "获取灵敏度选项", readMethod(&Handle_Device::dpiConfig));
    add("device/deviceSetting", "获取当前设备的设置", readMethod(&Handle_Device::deviceSetting));
    add("device/setDeviceSetting", "设置当前设备的设置", settingsMethod(&Handle_Device::setDeviceSetting),
        true);
    add("device/mouse/hardwareSetting", "获取鼠标的硬件设置", readMethod(&Handle_Device::hardwareSetting));
    add("device/mouse/setHardwareSetting", "设置鼠标的硬件设置",
        settingsMethod(&Handle_Device::setHardwareSetting));
    add("device/mouse/setFunctions", "灯光设置", settingsMethod(&Handle_Device::setFunctions));
    add("device/serialNum", "获取设备序列号", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/serialNum"));
        const Snapshot device = currentDevice();
        QJsonObject object;
        if (device.present) {
            const int area = RunEnv::area;
            object.insert(QStringLiteral("area"), area);
            object.insert(
                QStringLiteral("areaDesc"),
                area == 1
                    ? LangHelper::getUIString(QStringLiteral("i18n_cn_mainland"), QStringLiteral("中国大陆"))
                : area == 2 ? LangHelper::getUIString(QStringLiteral("i18n_overseas"), QStringLiteral("海外"))
                            : QString());
            if (!device.multiCode.isEmpty()) {
                const QString code = multiCodeText(device.multiCode);
                QLOG_DEBUG() << "codeNum" << code << QString::fromLatin1(device.multiCode.toHex());
                object.insert(QStringLiteral("codeNum"), code);
            }
        }
        object.insert(QStringLiteral("serialNum"),
                      QStringLiteral("%1(%2)").arg(device.serialNumber).arg(device.model));
        object.insert(QStringLiteral("model"), device.model);
        object.insert(QStringLiteral("firmwareVer"), device.firmwareVersion);
        return result.success(QStringLiteral("成功获取"), object);
    });
    add("device/MultiCode", "获取设备三合一码", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/MultiCode"));
        const Snapshot device = currentDevice();
        return result.success(QStringLiteral("成功获取"),
                              QJsonObject{{QStringLiteral("MultiCode"),
                                           device.present ? multiCodeText(device.multiCode) : QString()}});
    });
    add("device/deviceToken", "获取设备token", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("device/deviceToken"));
        const Snapshot device = currentDevice();
        QString token;
        if (device.present) {
            token = device.deviceToken;
            if (token.isEmpty()) {
                QLOG_DEBUG() << "get token: ";
                token = deviceLogin(device);
            }
        }
        return result.success(QStringLiteral("成功获取"),
                              QJsonObject{{QStringLiteral("deviceToken"), token}});
    });
}
