#include "device/IDeviceLogic.h"

#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "qui/ZTabBar.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTab>

#include <algorithm>
#include <exception>

// The status icons are in a resource of the program's static library.
void initDeviceStatusResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(device_status);
        return true;
    }();
    Q_UNUSED(done)
}

namespace IDeviceLogicImpl {

// The function numbers of one comma-separated list; a part that is no number gives 0.
int entryAt(const QString &list, int index, bool *found)
{
    const QStringList parts = list.split(QLatin1Char(','));
    *found = !list.isEmpty() && index >= 0 && index < parts.size();
    return *found ? parts.at(index).toInt() : 0;
}

int firstEntry(const QString &list)
{
    return list.section(QLatin1Char(','), 0, 0).toInt();
}

bool holdsAiList(const QJsonObject &uiPages, const QString &arrayKey, const QString &key)
{
    const QJsonValue list = uiPages.value(arrayKey);
    return list.isArray() && !list.toArray().isEmpty() && uiPages.contains(key);
}

// The pixmap scaled by the factor, each dimension rounded.
QPixmap scaledBy(const QPixmap &pixmap, double factor)
{
    return pixmap.scaled(qRound(pixmap.width() * factor), qRound(pixmap.height() * factor),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace IDeviceLogicImpl

IDeviceLogic::IDeviceLogic(DeviceContext *context) : QObject(nullptr), m_context(context) {}

IDeviceLogic::~IDeviceLogic() = default;

IDeviceLogic::KeyState *IDeviceLogic::keyState(int which)
{
    Q_UNUSED(which)
    return &m_keyState;
}

bool IDeviceLogic::fillRecordProduct(int kind, AudioRecordVO *record)
{
    Q_UNUSED(kind)
    Q_UNUSED(record)
    return true;
}

void IDeviceLogic::preloadPage() {}

QWidget *IDeviceLogic::preloadedWindow(const QString &) const
{
    return nullptr;
}

void IDeviceLogic::detachFunctionImpl() {}

BaseSetting *IDeviceLogic::createSetting()
{
    return new BaseSetting();
}

void IDeviceLogic::handleData(const unsigned char *data, int size)
{
    if (!data || size <= KeyIndex)
        return;
    if (m_keyState.keyMode == 1) {
        const int key = data[KeyIndex];
        if (key == 0)
            return;
        const DeviceKeyEvent event = makeKeyEvent(key);
        emit dataKey(keyEventJson(event));
        resolveSdkKey(event);
        return;
    }

    DeviceHardwareInfo *device = m_context ? m_context->device : nullptr;
    if (device && !device->isBluetooth() && device->model == 0 && size >= 10) {
        const int oldModel = device->model;
        const int newModel =
            IDeviceListener::productModel(device, data, PayloadSize < size ? PayloadSize : size);
        if (newModel != oldModel) {
            device->model = newModel;
            if (m_context->factory)
                m_context->factory->match(m_context);
            emit notifyChange(NT_ProductModel, QVariant(oldModel), QVariant(newModel));
        }
    }

    onStatusData(data, size);

    const int key = data[KeyIndex];
    if (key == 0)
        return;
    const DeviceKeyEvent event = makeKeyEvent(key);
    QLOG_DEBUG() << "handleData handleKey 10进制:" << key
                 << qUtf8Printable(QStringLiteral(" ,16进制: 0x") + QString::number(key, 16).toUpper());
    if (resolveKey(event))
        m_keyState.clickCount = 0;
}

void IDeviceLogic::releaseDevice() {}

void IDeviceLogic::onLinkData(int first, int second)
{
    Q_UNUSED(first)
    Q_UNUSED(second)
}

bool IDeviceLogic::resolveKey(const DeviceKeyEvent &event)
{
    Q_UNUSED(event)
    return true;
}

bool IDeviceLogic::resolveSdkKey(const DeviceKeyEvent &event)
{
    Q_UNUSED(event)
    return true;
}

bool IDeviceLogic::resolveSystemKey(const DeviceKeyEvent &event)
{
    Q_UNUSED(event)
    return true;
}

bool IDeviceLogic::resolveSystemKeyRelease(const DeviceKeyEvent &event)
{
    Q_UNUSED(event)
    return true;
}

bool IDeviceLogic::handleCombineKey(const DeviceKeyEvent &event)
{
    Q_UNUSED(event)
    return true;
}

void IDeviceLogic::onStatusData(const unsigned char *data, int size)
{
    Q_UNUSED(data)
    Q_UNUSED(size)
}

IDeviceLogic::DeviceKeyEvent IDeviceLogic::makeKeyEvent(int key)
{
    const qint64 now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    const QString keyHex = QStringLiteral("%1").arg(key, 2, 16, QLatin1Char('0'));
    if (key == m_keyState.lastKey) {
        QLOG_TRACE() << qUtf8Printable(productText() + QStringLiteral(":[无变化] Typing Key : 0x") + keyHex);
        m_keyState.pressTime = now;
        ++m_keyState.clickCount;
        m_keyState.clickInterval = static_cast<int>(now - m_keyState.lastPressTime);
    } else {
        QLOG_TRACE() << qUtf8Printable(productText() + QStringLiteral(":[变化] Typing Key: 0x") + keyHex);
        m_keyState.clickCount = 1;
    }
    m_keyState.lastPressTime = now;
    m_keyState.lastKey = key;

    DeviceKeyEvent event;
    event.clickCount = m_keyState.clickCount;
    event.clickInterval = m_keyState.clickInterval;
    event.key = key;
    return event;
}

QString IDeviceLogic::keyEventJson(const DeviceKeyEvent &event)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("mouseEvent"));
    object.insert(QStringLiteral("key"), event.key);
    object.insert(QStringLiteral("code"), QString(QStringLiteral("0x") + QString::number(event.key, 16)));
    object.insert(QStringLiteral("message"), QStringLiteral("鼠标消息"));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString IDeviceLogic::keyEventText(const DeviceKeyEvent &event)
{
    return QStringLiteral("%1 : 0x%2 , ").arg(QStringLiteral("key")).arg(event.key, 2, 16, QLatin1Char('0')) +
           QStringLiteral("%1 : %2 , ").arg(QStringLiteral("clickCount")).arg(event.clickCount) +
           QStringLiteral("%1 : %2 ").arg(QStringLiteral("clickIntervel")).arg(event.clickInterval) +
           QStringLiteral("%1 : %2 ").arg(QStringLiteral("KeyPressStatus")).arg(event.pressStatus);
}

void IDeviceLogic::emitInvokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags,
                                      const QString &message)
{
    const bool flowEndsWithAudio =
        type == KA_Typing || type == KA_TranslationTyping || type == KA_VoiceSearch;
    if (flowEndsWithAudio && flags.testFlag(KF_Stop) && m_context &&
        m_context->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata")))
        return;
    emit invokeFunction(type, flags, message);
}

int IDeviceLogic::mKeyFunction()
{
    BaseSetting *setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return -1;
    QMutexLocker lock(&setting->lock());
    if (setting->mKey_functionIndex < 0)
        return setting->mKey_function;
    bool found = false;
    int candidate = IDeviceLogicImpl::entryAt(setting->mKey_functions, setting->mKey_functionIndex, &found);
    if (!found)
        candidate = -2;
    if (m_context->device && (m_context->device->model == 52 || m_context->device->model == 56))
        candidate = KA_Key_Enter;
    return candidate == -2 ? setting->mKey_function : candidate;
}

int IDeviceLogic::mKeyPressFunction(bool shortPress)
{
    BaseSetting *setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return -1;
    QMutexLocker lock(&setting->lock());
    const QString longList = setting->mKey_functions.section(QLatin1Char(';'), 0, 0);
    const QString shortList = setting->mKey_functions.section(QLatin1Char(';'), 1, 1);

    int candidate = -2;
    if (setting->mKey_functionIndex >= 0) {
        bool found = false;
        const int value = IDeviceLogicImpl::entryAt(shortPress ? shortList : longList,
                                                    shortPress ? 0 : setting->mKey_functionIndex, &found);
        if (found)
            candidate = value;
    }
    if (candidate == -2 || setting->mKey_functionIndex < 0) {
        if (setting->mKeyLong_function == -1)
            setting->mKeyLong_function = IDeviceLogicImpl::firstEntry(longList);
        if (setting->mKeyShort_function == -1)
            setting->mKeyShort_function = IDeviceLogicImpl::firstEntry(shortList);
        candidate = shortPress ? setting->mKeyShort_function : setting->mKeyLong_function;
    }

    if (const ProductInfoPtr product = m_context->productInfo()) {
        const QJsonObject &uiPages = product->uiPages;
        if (IDeviceLogicImpl::holdsAiList(uiPages, QStringLiteral("ai_long_functions"),
                                          QStringLiteral("ai_long_function"))) {
            setting->mKeyLong_function = -1;
            if (!shortPress)
                return KA_AirMouse;
        }
        if (IDeviceLogicImpl::holdsAiList(uiPages, QStringLiteral("ai_short_functions"),
                                          QStringLiteral("ai_short_function"))) {
            setting->mKeyShort_function = -1;
            if (shortPress)
                return KA_AirMouse;
        }
    }
    return candidate;
}

namespace IDeviceLogicImpl {

// The mouse setting of one key pair; -1 for settings that are not a mouse's.
int keyPairFunction(DeviceContext *context, int MouseSetting::*longField, int MouseSetting::*shortField,
                    bool shortPress)
{
    auto *mouse = context ? dynamic_cast<MouseSetting *>(context->setting) : nullptr;
    if (!mouse) {
        QLOG_WARN() << "key function asked of a device without mouse settings";
        return -1;
    }
    QMutexLocker lock(&mouse->lock());
    return shortPress ? mouse->*shortField : mouse->*longField;
}

} // namespace IDeviceLogicImpl

int IDeviceLogic::trKeyFunction(bool shortPress)
{
    return IDeviceLogicImpl::keyPairFunction(m_context, &MouseSetting::trKeyLong_function,
                                             &MouseSetting::trKeyShort_function, shortPress);
}

int IDeviceLogic::aiKeyFunction(bool shortPress)
{
    return IDeviceLogicImpl::keyPairFunction(m_context, &MouseSetting::aiKeyLong_function,
                                             &MouseSetting::aiKeyShort_function, shortPress);
}

int IDeviceLogic::voiceKeyFunction(bool shortPress)
{
    return IDeviceLogicImpl::keyPairFunction(m_context, &MouseSetting::voiceKeyLong_function,
                                             &MouseSetting::voiceKeyShort_function, shortPress);
}

int IDeviceLogic::pickInputDevice(const QStringList &inputNames, const QString &setting,
                                  const QString &product)
{
    for (const QString &wanted : {setting, product}) {
        if (wanted.isEmpty())
            continue;
        for (int i = 0; i < inputNames.size(); ++i) {
            if (inputNames.at(i).contains(wanted, Qt::CaseInsensitive))
                return i;
        }
    }
    return -1;
}

QAudioDeviceInfo IDeviceLogic::getAudioDevice()
{
    const AudioDeviceQuery query = audioDeviceQuery();
    return findAudioDevice(query.setting, query.product);
}

IDeviceLogic::AudioDeviceQuery IDeviceLogic::audioDeviceQuery() const
{
    AudioDeviceQuery query;
    if (m_context && m_context->setting) {
        QMutexLocker lock(&m_context->setting->lock());
        query.setting = m_context->setting->audio_input_device;
    }
    query.product = m_context && m_context->device ? m_context->device->product : QString();
    return query;
}

QAudioDeviceInfo IDeviceLogic::findAudioDevice(const QString &setting, const QString &product)
{
    QList<QAudioDeviceInfo> inputs;
    try {
        inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    } catch (...) {
        QLOG_FATAL() << "Crash in QAudioDeviceInfo::availableDevices(QAudio::AudioInput), Use "
                        "defaultInputDevice instead!";
        return QAudioDeviceInfo::defaultInputDevice();
    }
    QStringList names;
    for (const QAudioDeviceInfo &input : inputs) {
        names << qUtf8Printable(input.deviceName());
        QLOG_TRACE() << "getAudioDevice - audio input: " << qUtf8Printable(input.deviceName());
    }
    QLOG_DEBUG() << "getAudioDevice - context->productInfo->inputDevice: " << qUtf8Printable(setting)
                 << ", context->device->product:" << qUtf8Printable(product);
    const int index = pickInputDevice(names, setting, product);
    return index >= 0 ? inputs.at(index) : QAudioDeviceInfo::defaultInputDevice();
}

QString IDeviceLogic::productDisplayName() const
{
    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    return product ? product->displayName : QString();
}

int IDeviceLogic::setMode(int mode)
{
    m_keyState.keyMode = mode;
    return m_keyState.keyMode;
}

QString IDeviceLogic::batteryIconPath(int battery)
{
    if (battery < 0)
        return QString();
    const char *name = battery < 20   ? "battery20.png"
                       : battery < 50 ? "battery40.png"
                       : battery < 80 ? "battery60.png"
                       : battery < 90 ? "battery80.png"
                                      : "battery100.png";
    return QStringLiteral(":/resource/image/status/2x/") + QLatin1String(name);
}

bool IDeviceLogic::drawDeviceTab(int element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget)
{
    const auto *tabBar = qobject_cast<const ZTabBar *>(widget);
    if (element != QStyle::CE_TabBarTab || !option || !painter || option->version < 3 ||
        option->type != QStyleOption::SO_Tab || !tabBar || !m_context || !m_context->device)
        return false;
    initDeviceStatusResources();
    const auto *tab = static_cast<const QStyleOptionTab *>(option);
    const double ui = tabBar->uiScaleFactor();
    const double scale = tabBar->scaleFactor();
    const QRect rect = option->rect;

    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int textWidth = QFontMetrics(widget->font()).horizontalAdvance(tab->text);
    const int large = static_cast<int>(ui * 30 / scale);
    const int small = static_cast<int>(ui * 20 / scale);
    const int middle = rect.height() / 2;
    const int margin = (rect.width() - textWidth) / 4;
    const int deviceLeft = rect.left() - large / 2 + margin;
    const int linkLeft = rect.left() + rect.width() - small - margin;

    const DeviceContext::CatalogueMatch match = m_context->catalogueMatch();
    if (match.product) {
        QPixmap icon(match.product->icon);
        if (!icon.isNull()) {
            icon = icon.scaled(large, large, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter->drawPixmap(deviceLeft, middle - icon.height() / 2, icon);
        }
    }

    const double linkFactor = std::min(scale, 1.5);
    const bool bluetooth = match.ident && match.ident->isBluetooth();
    const QPixmap link = IDeviceLogicImpl::scaledBy(
        QPixmap(bluetooth ? QStringLiteral(":/resource/image/status/1.5x/bluetooth_searching.png")
                          : QStringLiteral(":/resource/image/status/1.5x/usb.png")),
        ui / linkFactor);
    painter->drawPixmap(linkLeft, middle - link.height() / 2, link);

    const QString batteryPath = batteryIconPath(m_context->device->currentStatus().battery);
    if (!batteryPath.isEmpty()) {
        const QPixmap battery = IDeviceLogicImpl::scaledBy(QPixmap(batteryPath), ui / linkFactor);
        painter->drawPixmap(linkLeft + small, middle - battery.height() / 2, battery);
    }
    return true;
}

QString IDeviceLogic::productText() const
{
    return m_context && m_context->device ? m_context->device->product : QString();
}
