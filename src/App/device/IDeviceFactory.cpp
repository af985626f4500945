#include "device/IDeviceFactory.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "Tool/LangHelper.h"
#include "WinRtBleDevice.h"
#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <hidapi/hidapi.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutexLocker>

#include <algorithm>

// The factories live in the static program library: one symbol of each factory's file is named
// here so the linker keeps their global objects, which enter themselves into the list.
extern const int kDorvanPointerFactoryLinked;
extern const int kPointerFactoryLinked;
extern const int kMouseFactoryLinked;
extern const int kPodMouseFactoryLinked;
extern const int kKeyboardFactoryLinked;

namespace IDeviceFactoryState {

struct Entry
{
    int position;
    IDeviceFactory *factory;
};

std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}

std::vector<IDeviceFactory *> &ordered()
{
    static std::vector<IDeviceFactory *> list;
    return list;
}

QMutex makersMutex;
QMap<int, IDeviceFactory::ListenerMaker> listenerMakers;
IDeviceFactory::AudioDeviceMaker audioDeviceMaker;

const char *kindName(IDeviceFactory::ListenerKind kind)
{
    switch (kind) {
    case IDeviceFactory::ListenerKind::BlueTooth:
        return "Bluetooth LE";
    case IDeviceFactory::ListenerKind::GameDevice:
        return "game device";
    case IDeviceFactory::ListenerKind::Hid:
        break;
    }
    return "HID";
}

// The catalogue file of a product folder as a JSON object; false when it cannot be read or
// holds something else.
bool readCatalogueFile(const QString &path, QJsonObject &object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    const QJsonDocument document = JsonHelper::Parse(bytes, true);
    if (!document.isObject())
        return false;
    object = document.object();
    return true;
}

} // namespace IDeviceFactoryState

IDeviceFactory::IDeviceFactory(int position) : m_position(position)
{
    using namespace IDeviceFactoryState;
    std::vector<Entry> &list = entries();
    const auto at = std::upper_bound(list.begin(), list.end(), position,
                                     [](int p, const Entry &entry) { return p < entry.position; });
    list.insert(at, Entry{position, this});
    std::vector<IDeviceFactory *> &factories = ordered();
    factories.clear();
    for (const Entry &entry : list)
        factories.push_back(entry.factory);
}

IDeviceFactory::~IDeviceFactory() = default;

const std::vector<IDeviceFactory *> &IDeviceFactory::factoryList()
{
    static const int linked = kDorvanPointerFactoryLinked + kPointerFactoryLinked + kMouseFactoryLinked +
                              kPodMouseFactoryLinked + kKeyboardFactoryLinked;
    Q_UNUSED(linked)
    return IDeviceFactoryState::ordered();
}

void IDeviceFactory::initAll()
{
    for (IDeviceFactory *factory : factoryList())
        factory->init();
}

void IDeviceFactory::reloadAll()
{
    for (IDeviceFactory *factory : factoryList())
        factory->clearProducts();
    initAll();
}

void IDeviceFactory::init() {}

QString IDeviceFactory::displayName()
{
    return QStringLiteral("Device");
}

QString IDeviceFactory::describe()
{
    QString text = QStringLiteral("## 工厂 : ") + displayName() + QLatin1Char('\n');
    int number = 0;
    for (const ProductInfoPtr &product : products()) {
        text += QStringLiteral("### 产品 ") + QString::number(++number) + QLatin1Char('\n') +
                product->identificationMarkdown() + QLatin1Char('\n');
    }
    return text;
}

bool IDeviceFactory::matchHid(const hid_device_info *entry)
{
    if (!entry)
        return false;
    for (const ProductInfoPtr &product : products()) {
        for (const DeviceIdentifier &identifier : product->identification) {
            if (identifier.isBluetooth())
                continue;
            if (identifier.isIgnore)
                return true;
            if (entry->vendor_id == identifier.vid && entry->product_id == identifier.pid &&
                (identifier.usagePage < 0 || entry->usage_page == identifier.usagePage))
                return true;
        }
    }
    return false;
}

bool IDeviceFactory::match(DeviceContext *context)
{
    if (!context || !context->device)
        return false;
    DeviceHardwareInfo *device = context->device;
    const int deviceModel = device->model;

    for (const ProductInfoPtr &product : products()) {
        for (const DeviceIdentifier &identifier : product->identification) {
            const bool modelPasses =
                product->deviceCreateMode == 1 || (deviceModel != DeviceHardwareInfo::UnknownModel &&
                                                   (identifier.model < 0 || identifier.model == deviceModel));
            const bool namePasses =
                identifier.name.isEmpty() || identifier.name.contains(device->product, Qt::CaseInsensitive);

            if (identifier.isBluetooth()) {
                if (!device->uuid.contains(identifier.uuid, Qt::CaseInsensitive) || !modelPasses ||
                    !namePasses)
                    continue;
                qDebug().noquote() << "Hit BlueTooth Device " + identifier.uuid + " :" + device->product +
                                          " , " + device->address;
            } else {
                const bool idsPass = device->vendorId == identifier.vid &&
                                     device->productId == identifier.pid &&
                                     (identifier.usagePage <= 0 || device->usagePage == identifier.usagePage);
                if (!(idsPass && modelPasses && namePasses)) {
                    if (!identifier.isIgnore)
                        continue;
                    // A catch-all entry: the device takes the entry's model.
                    device->model = identifier.model;
                    context->setCatalogueMatch(product, std::make_shared<const DeviceIdentifier>(identifier));
                    return true;
                }
            }

            const QString notice =
                identifier.model < 0
                    ? LangHelper::getUIString(QStringLiteral("model_on_match"),
                                              QStringLiteral("model没有匹配，最终使用通用产品"))
                    : LangHelper::getUIString(QStringLiteral("model_match"),
                                              QStringLiteral("设备匹配上产品"));
            RunEnv::markDeviceTag(context,
                                  notice + QStringLiteral(" : ") + product->name +
                                      QStringLiteral(", model : ") + QString::number(deviceModel),
                                  1, 3);
            context->setCatalogueMatch(product, std::make_shared<const DeviceIdentifier>(identifier));
            return true;
        }
    }
    return false;
}

QString IDeviceFactory::serviceUuidFor(const WinRtBleDevice &device)
{
    for (const ProductInfoPtr &product : products()) {
        for (const DeviceIdentifier &identifier : product->identification) {
            if (identifier.isBluetooth() && device.name.contains(identifier.name, Qt::CaseInsensitive))
                return identifier.uuid;
        }
    }
    return QString();
}

IDeviceFactory::ListenerKind IDeviceFactory::listenerKindFor(const DeviceHardwareInfo &device)
{
    if (device.isBluetooth())
        return ListenerKind::BlueTooth;
    if (device.isGameDevice())
        return ListenerKind::GameDevice;
    return ListenerKind::Hid;
}

IDeviceListener *IDeviceFactory::createListener(DeviceContext *context)
{
    if (!context || !context->device)
        return nullptr;
    const ListenerKind kind = listenerKindFor(*context->device);
    ListenerMaker maker;
    {
        QMutexLocker locker(&IDeviceFactoryState::makersMutex);
        maker = IDeviceFactoryState::listenerMakers.value(static_cast<int>(kind));
    }
    if (!maker) {
        QLOG_ERROR() << "No" << IDeviceFactoryState::kindName(kind) << "listener for"
                     << qUtf8Printable(context->device->key);
        return nullptr;
    }
    return maker(context);
}

void IDeviceFactory::setListenerMaker(ListenerKind kind, ListenerMaker maker)
{
    QMutexLocker locker(&IDeviceFactoryState::makersMutex);
    IDeviceFactoryState::listenerMakers.insert(static_cast<int>(kind), std::move(maker));
}

void IDeviceFactory::setLogicMaker(LogicMaker maker)
{
    QMutexLocker locker(&m_mutex);
    m_logicMaker = std::move(maker);
}

void IDeviceFactory::setAudioDeviceMaker(AudioDeviceMaker maker)
{
    QMutexLocker locker(&IDeviceFactoryState::makersMutex);
    IDeviceFactoryState::audioDeviceMaker = std::move(maker);
}

bool IDeviceFactory::attachLogic(DeviceContext *context, int deviceType)
{
    if (!context || !context->device)
        return false;
    LogicMaker maker;
    {
        QMutexLocker locker(&m_mutex);
        maker = m_logicMaker;
    }
    IDeviceLogic *logic = maker ? maker(context) : nullptr;
    if (!logic) {
        QLOG_ERROR() << "No device logic from" << qUtf8Printable(displayName()) << "for"
                     << qUtf8Printable(context->device->key);
        return false;
    }
    context->factory = this;
    if (deviceType >= 0)
        context->deviceType = deviceType;
    context->logic = logic;
    context->setting = DeviceConfigHelper::getInstance()->initDeviceSetting(context->device->key, logic);
    return true;
}

void IDeviceFactory::attachAudioDevice(DeviceContext *context)
{
    AudioDeviceMaker maker;
    {
        QMutexLocker locker(&IDeviceFactoryState::makersMutex);
        maker = IDeviceFactoryState::audioDeviceMaker;
    }
    if (maker)
        context->audioDevice = maker(context);
}

void IDeviceFactory::recordConnection(DeviceContext *context, int blueTooth, int usb,
                                      std::optional<int> wired)
{
    DeviceHardwareInfo *device = context->device;
    DeiveStatus status = device->currentStatus();
    status.blueTooth = blueTooth;
    status.usb = usb;
    if (wired)
        status.wired = *wired;
    device->setStatus(status);
}

void IDeviceFactory::recordTransport(DeviceContext *context)
{
    const DeviceIdentifierPtr ident = context->deviceIdent();
    if (ident && ident->isBluetooth())
        recordConnection(context, 1, -1);
    else
        recordConnection(context, -1, 1);
}

void IDeviceFactory::loadCatalogue(const QString &kind)
{
    {
        QMutexLocker locker(&m_mutex);
        m_kind = kind;
    }
    const QString data = AppHelper::GetAppDataPath();
    const QString cache = data + QStringLiteral("/Cache/device/") + kind;
    const QString cloud = data + QStringLiteral("/config/device/cloud/") + kind;
    const QString config = data + QStringLiteral("/config/device/") + kind;

    for (const QString &family : {cache, cloud, config}) {
        QDir dir(family);
        if (!dir.exists())
            continue;
        const QFileInfoList entries = dir.entryInfoList();
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (name == QLatin1String(".") || name == QLatin1String("..") || !entry.isDir() ||
                name.compare(QLatin1String("common"), Qt::CaseInsensitive) == 0)
                continue;
            loadDeviceConfig(entry.filePath());
        }
    }
    for (const QString &family : {cache, config}) {
        const QString common = family + QStringLiteral("/common");
        if (QDir(common).exists())
            loadDeviceConfig(common);
    }
}

void IDeviceFactory::loadDeviceConfig(const QString &folder, bool prepend)
{
    const QString path = folder + QStringLiteral("/device.json");
    if (!QFile::exists(path))
        return;
    QJsonObject root;
    if (!IDeviceFactoryState::readCatalogueFile(path, root)) {
        const QString text = QStringLiteral("Failed to load device config:") + path;
        QLOG_ERROR() << qUtf8Printable(text);
        return;
    }
    auto product = std::make_shared<ProductInfo>();
    ProductInfo::fromJson(*product, folder, root);
    QMutexLocker locker(&m_mutex);
    if (prepend) {
        // A folder fetched again (a device that reconnects) replaces its earlier product.
        const QString cleaned = QDir::cleanPath(folder);
        m_products.erase(std::remove_if(m_products.begin(), m_products.end(),
                                        [&cleaned](const ProductInfoPtr &loaded) {
                                            return loaded && QDir::cleanPath(loaded->folder) == cleaned;
                                        }),
                         m_products.end());
        m_products.prepend(product);
    } else
        m_products.append(product);
}

QVector<ProductInfoPtr> IDeviceFactory::products() const
{
    QMutexLocker locker(&m_mutex);
    return m_products;
}

void IDeviceFactory::clearProducts()
{
    QMutexLocker locker(&m_mutex);
    m_products.clear();
}

QString IDeviceFactory::kind() const
{
    QMutexLocker locker(&m_mutex);
    return m_kind;
}

bool IDeviceFactory::isKnownDevice(const QString &name, const QString &uuidText)
{
    for (IDeviceFactory *factory : factoryList()) {
        for (const ProductInfoPtr &product : factory->products()) {
            if (product->getIdentify(name, uuidText))
                return true;
        }
    }
    return false;
}

ProductInfoPtr ProductInfo::reloadedSettingsFile() const
{
    if (md5.isEmpty() || !QFile::exists(configFile))
        return nullptr;
    QJsonObject root;
    if (!IDeviceFactoryState::readCatalogueFile(configFile, root))
        return nullptr;
    // A copy shares the key action entries (implicitly shared) until the full pass replaces them.
    auto record = std::make_shared<ProductInfo>(*this);
    fromCloudJson(*record, root, false);
    return record;
}

ProductInfoPtr IDeviceFactory::installReloadedProduct(const ProductInfoPtr &product)
{
    if (!product)
        return product;
    const ProductInfoPtr reloaded = product->reloadedSettingsFile();
    if (!reloaded)
        return product;
    for (IDeviceFactory *factory : factoryList()) {
        QMutexLocker locker(&factory->m_mutex);
        std::replace(factory->m_products.begin(), factory->m_products.end(), product, reloaded);
    }
    QMutexLocker locker(&RunEnv::registryMutex);
    QList<DeviceContext *> holders = RunEnv::devices.values();
    if (RunEnv::currentDevice && !holders.contains(RunEnv::currentDevice))
        holders.append(RunEnv::currentDevice);
    for (DeviceContext *context : qAsConst(holders)) {
        if (context)
            context->replaceProduct(product, reloaded);
    }
    return reloaded;
}
