#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/MicrophoneNames.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

namespace {

RestfulResult noDeviceSettings(RestfulResult &result)
{
    QLOG_ERROR() << "No Device when get device setting";
    return result.error(
        1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"), QStringLiteral("当前无设备!")));
}

QJsonObject settingsObject(BaseSetting &setting)
{
    QMutexLocker lock(&setting.lock());
    return QJsonDocument::fromJson(setting.toJson(true)).object();
}

// The first ","-separated element of a part of mKey_functions as a number; -1 without one.
int firstFunction(const QString &functions, int part)
{
    const QStringList parts = functions.split(QLatin1Char(';'));
    if (part >= parts.size())
        return -1;
    bool ok = false;
    const int value = parts.at(part).section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
    return ok ? value : -1;
}

const char *const settingColourNames[] = {"mKey_cursorColor",
                                          "subtitle_ui_identify_fontColor",
                                          "subtitle_ui_translate_fontColor",
                                          "subtitle_ui_bakColor",
                                          "double_subtitle_ui_speaker_fontColor",
                                          "double_subtitle_ui_bakColor",
                                          "double_subtitle_ui_record_fontColor"};

} // namespace

QString Handle_Device::defaultAudioInput(const QStringList &inputs, bool rawdata)
{
    if (rawdata)
        return MicrophoneNames::proModel();
    const QString product = MicrophoneNames::product();
    QString found;
    if (product.isEmpty())
        return found;
    for (const QString &name : inputs) {
        if (name.contains(product, Qt::CaseInsensitive))
            found = name;
    }
    return found;
}

RestfulResult Handle_Device::deviceSetting()
{
    RestfulResult result(QStringLiteral("device/deviceSetting"));
    bool needsInput = false;
    DeviceContext *seen = nullptr;
    bool rawdata = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        seen = RunEnv::currentDevice;
        if (!seen || !seen->setting) {
            // The error's statistics event reads the registries: logged without the lock.
            lock.unlock();
            return noDeviceSettings(result);
        }
        needsInput = seen->setting->read(QStringLiteral("audio_input_device")).toString().isEmpty();
        const DeviceIdentifierPtr ident = seen->deviceIdent();
        rawdata = ident && ident->isRawdata;
    }
    // The system's list is asked for without the registry lock.
    const QString input =
        needsInput
            ? defaultAudioInput(rawdata ? QStringList() : OsHelperWin::getInstance()->getAudioInputDevices(),
                                rawdata)
            : QString();
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context || !context->setting) {
        lock.unlock();
        return noDeviceSettings(result);
    }
    BaseSetting &setting = *context->setting;
    if (context == seen && !input.isEmpty() &&
        setting.read(QStringLiteral("audio_input_device")).toString().isEmpty())
        setting.setText(QStringLiteral("audio_input_device"), input);
    QJsonObject object = settingsObject(setting);
    if (object.value(QStringLiteral("getword_tranFromLanguage")).toString() == QLatin1String("auto"))
        object.insert(QStringLiteral("getword_tranFromLanguage"),
                      LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("auto")));
    object.insert(QStringLiteral("function_search_auto_set"),
                  context->isFunctionEnabled(true, QStringLiteral("function_search_auto_set")));
    return result.success(QStringLiteral("成功获取"), object);
}

RestfulResult Handle_Device::setDeviceSetting(const Items &given)
{
    RestfulResult result(QStringLiteral("device/setDeviceSetting"));
    // The current device changes on this (the GUI) thread only.
    DeviceContext *context = nullptr;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        context = RunEnv::currentDevice;
    }
    if (!context || !context->setting)
        return noDeviceSettings(result);
    if (given.isEmpty())
        return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                                       QStringLiteral("请求没有参数")));
    BaseSetting &setting = *context->setting;
    QVariantMap items = given;
    QStringList report;

    if (items.contains(QStringLiteral("getword_enable"))) {
        if (IDistributor::truth(items.value(QStringLiteral("getword_enable"))))
            GetwordTranslateImpl::getInstance()->start(context);
        else
            GetwordTranslateImpl::getInstance()->stop();
    }
    if (items.contains(QStringLiteral("mKey_function")) ||
        items.contains(QStringLiteral("mKeyLong_function")) ||
        items.contains(QStringLiteral("mKeyShort_function"))) {
        setting.setValue(QStringLiteral("mKey_functionIndex"), -1);
        const ProductInfoPtr product = context->productInfo();
        if (product && product->mKeyShortClick) {
            const QString functions = setting.read(QStringLiteral("mKey_functions")).toString();
            if (setting.read(QStringLiteral("mKeyLong_function")).toInt() == -1)
                setting.setValue(QStringLiteral("mKeyLong_function"), firstFunction(functions, 0));
            if (setting.read(QStringLiteral("mKeyShort_function")).toInt() == -1)
                setting.setValue(QStringLiteral("mKeyShort_function"), firstFunction(functions, 1));
        }
    }
    for (const char *name : {"search_engine", "programLocation", "mKey_searchEngine"}) {
        const QString key = QLatin1String(name);
        if (!items.contains(key))
            continue;
        const QByteArray text = items.value(key).toString().toUtf8();
        QLOG_DEBUG() << (key == QLatin1String("mKey_searchEngine") ? "mKey_searchEngine base64 : "
                                                                   : "base64 : ")
                     << text;
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            QLOG_WARN() << "Not Base64, left unchanged:" << key;
            items.remove(key);
            report << QStringLiteral("Not Base64: ") + key;
            continue;
        }
        QLOG_DEBUG() << "param : " << *decoded;
        items.insert(key, QString::fromUtf8(*decoded));
    }
    for (auto it = items.begin(); it != items.end(); ++it) {
        for (const char *colour : settingColourNames) {
            if (it.key().contains(QLatin1String(colour))) {
                it.value() = QStringLiteral("#%1").arg(it.value().toString());
                break;
            }
        }
    }
    if (IDeviceListener *listener = context->listener) {
        if (items.contains(QStringLiteral("m_enableScale")))
            listener->scale(IDistributor::truth(items.value(QStringLiteral("m_enableScale"))));
        if (items.contains(QStringLiteral("m_enableEdgeScroll")))
            listener->edge(IDistributor::truth(items.value(QStringLiteral("m_enableEdgeScroll"))));
        if (items.contains(QStringLiteral("m_enableSmoothScroll")))
            listener->smooth(IDistributor::truth(items.value(QStringLiteral("m_enableSmoothScroll"))));
    }
    if (items.contains(QStringLiteral("double_subtitle_ui_disable")) && context->speakerFunc) {
        if (IDistributor::truth(items.value(QStringLiteral("double_subtitle_ui_disable"))))
            context->speakerFunc->hideSubtitleWidget();
        else
            context->speakerFunc->showSubtitleWidget();
    }
    const QString unknown = setting.applyValues(items);
    if (!unknown.isEmpty())
        report.prepend(unknown);
    return result.success(QStringLiteral("执行成功"), report.join(QStringLiteral(" , ")));
}

namespace {

using MouseBody = std::function<RestfulResult(RestfulResult &, MouseDevice &, DeviceContext &)>;

// Runs the body for a current mouse under the registry lock; another kind answers "成功获取"
// without payload, no device the no-device failure.
RestfulResult withMouse(const QString &method, const MouseBody &body)
{
    RestfulResult result(method);
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context) {
        lock.unlock();
        return noDeviceSettings(result);
    }
    auto *mouse = context->deviceType == 1 ? qobject_cast<MouseDevice *>(context->logic) : nullptr;
    if (!mouse)
        return result.success(QStringLiteral("成功获取"));
    return body(result, *mouse, *context);
}

} // namespace

RestfulResult Handle_Device::dpiConfig()
{
    return withMouse(QStringLiteral("device/mouse/dpiConfig"), [](RestfulResult &result, MouseDevice &mouse,
                                                                  DeviceContext &) {
        return result.success(QStringLiteral("成功获取"), QJsonArray::fromStringList(mouse.dpiList()));
    });
}

RestfulResult Handle_Device::hardwareSetting()
{
    return withMouse(QStringLiteral("device/mouse/hardwareSetting"), [](RestfulResult &result,
                                                                        MouseDevice &mouse, DeviceContext &) {
        return result.success(QStringLiteral("成功获取"),
                              QJsonDocument::fromJson(mouse.deviceStatus().toJson().toUtf8()).object());
    });
}

RestfulResult Handle_Device::setHardwareSetting(const Items &items)
{
    const QString method = QStringLiteral("device/mouse/setHardwareSetting");
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (RunEnv::currentDevice && items.isEmpty()) {
            RestfulResult result(method);
            return result.error(1, QStringLiteral("请求没有参数"));
        }
    }
    // A DPI change may wait for the mouse's first status report: awaited after the registry
    // lock is released.
    MouseDevice::DpiChangePtr dpiChange;
    RestfulResult answer =
        withMouse(method, [&items, &dpiChange](RestfulResult &result, MouseDevice &mouse, DeviceContext &) {
            DeiveStatus wanted;
            wanted.battery = -1;
            wanted.blueTooth = -1;
            wanted.wired = -1;
            wanted.enableOpenUrl = -1;
            wanted.enableLight = -1;
            wanted.dpiIndex = -1;
            wanted.dpi = 0;
            bool any = false;
            if (items.contains(QStringLiteral("dpi"))) {
                wanted.dpi = items.value(QStringLiteral("dpi")).toInt();
                dpiChange = mouse.changeDpi(wanted.dpi);
                any = true;
            }
            if (items.contains(QStringLiteral("enableOpenUrl"))) {
                wanted.enableOpenUrl =
                    IDistributor::truth(items.value(QStringLiteral("enableOpenUrl"))) ? 1 : 0;
                mouse.onSettingChanged(wanted, QStringLiteral("openUrl"));
                any = true;
            }
            if (items.contains(QStringLiteral("enableLight"))) {
                wanted.enableLight = IDistributor::truth(items.value(QStringLiteral("enableLight"))) ? 1 : 0;
                mouse.onSettingChanged(wanted, QStringLiteral("enableLight"));
                any = true;
            }
            if (!any)
                return result.error(1, QStringLiteral("请求中没有带有效参数"));
            return result.success(QStringLiteral("设置成功"),
                                  QJsonDocument::fromJson(wanted.toJson().toUtf8()).object());
        });
    if (dpiChange && !dpiChange->wait()) {
        QLOG_WARN() << "The DPI did not reach the mouse";
        RestfulResult failed(method);
        return failed.error(1, QStringLiteral("设置失败"));
    }
    return answer;
}

RestfulResult Handle_Device::setFunctions(const Items &items)
{
    return withMouse(QStringLiteral("device/mouse/setFunctions"),
                     [&items](RestfulResult &result, MouseDevice &, DeviceContext &context) {
                         if (!context.setting)
                             return result.success(QStringLiteral("成功获取"));
                         context.setting->setText(QStringLiteral("mKey_functions"),
                                                  items.value(QStringLiteral("functions")).toString());
                         QMutexLocker lock(&context.setting->lock());
                         return result.success(QStringLiteral("成功获取"),
                                               QString::fromUtf8(context.setting->toJson(true)));
                     });
}
