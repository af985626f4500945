#include "logic/businessLogic/cefProxy/Handle_KeyBoard.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/KeyboardSetting.h"
#include "device/DeviceContext.h"
#include "device/keyboard/common/KeyboardDevice.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

namespace {

RestfulResult noKeyboardDevice(RestfulResult &result)
{
    return result.error(
        1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"), QStringLiteral("当前无设备!")));
}

QString field(int key, const char *suffix)
{
    return QStringLiteral("m%1keyBoard_%2").arg(key).arg(QLatin1String(suffix));
}

Handle_KeyBoard handleKeyBoard;

} // namespace

Handle_KeyBoard::Handle_KeyBoard()
{
    IDistributor *registry = IDistributor::instance();
    registry->registerMethod(
        QStringLiteral("keyboard/GetMkeyboardFunctions"), QStringLiteral("获取键盘 M1,M2,M3的功能设置"),
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return getFunctions(); }, false);
    registry->registerMethod(
        QStringLiteral("keyboard/SetMkeyboardFunctions"), QStringLiteral("设置键盘 M1,M2,M3的功能设置"),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            return setFunctions(items ? *items : Items());
        },
        false);
}

RestfulResult Handle_KeyBoard::getFunctions()
{
    RestfulResult result(QStringLiteral("keyboard/GetMkeyboardFunctions"));
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context)
        return noKeyboardDevice(result);
    auto *setting = dynamic_cast<KeyboardSetting *>(context->setting);
    auto *logic = qobject_cast<KeyboardDevice *>(context->logic);
    if (!setting || !logic)
        return result.error(1, QStringLiteral("当前设备不是键盘"));
    QJsonObject object;
    {
        QMutexLocker settingLock(&setting->lock());
        for (int key = 1; key <= 3; ++key) {
            object.insert(
                QStringLiteral("M%1").arg(key),
                QJsonObject{
                    {QStringLiteral("mFunctions"), logic->keyboardFunctionsJson()},
                    {QStringLiteral("mFunction"), setting->value(field(key, "function")).toInt()},
                    {QStringLiteral("mShortcuts"), setting->value(field(key, "shortcut_Str")).toString()},
                    {QStringLiteral("mUrl"), setting->value(field(key, "url")).toString()}});
        }
        QLOG_DEBUG() << "mkeyBoard:\n" << setting->toString();
    }
    return result.success(QStringLiteral("获取成功"), object);
}

RestfulResult Handle_KeyBoard::setFunctions(const Items &items)
{
    RestfulResult result(QStringLiteral("keyboard/SetMkeyboardFunctions"));
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context)
        return noKeyboardDevice(result);
    if (!items.contains(QStringLiteral("mkeyboardFunctions")))
        return result.error(1, QStringLiteral("请求没有参数"));
    const QString text = items.value(QStringLiteral("mkeyboardFunctions")).toString();
    QLOG_DEBUG() << " SetMkeyboardFunctions params:" << text;
    const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
    auto *setting = dynamic_cast<KeyboardSetting *>(context->setting);
    if (!setting) {
        QLOG_DEBUG() << "keyboard setting is null,设置自研小键盘M键失败.";
        return result.error(1, QStringLiteral("设置失败"));
    }
    int function = -1;
    for (int key = 1; key <= 3; ++key) {
        const QString name = QStringLiteral("M%1").arg(key);
        if (!request.contains(name))
            continue;
        QLOG_DEBUG() << "SetMkeyboardFunctions mkeyboardFunctions:" << request;
        const QJsonObject assignment = request.value(name).toObject();
        if (assignment.contains(QStringLiteral("mFunction"))) {
            function = assignment.value(QStringLiteral("mFunction")).toVariant().toInt();
            setting->setValue(field(key, "function"), function);
        }
        if (assignment.contains(QStringLiteral("mShortcuts"))) {
            const QString shortcut = assignment.value(QStringLiteral("mShortcuts")).toString();
            setting->setText(field(key, "shortcut_Str"), shortcut);
            const QString general = setting->read(QStringLiteral("mKey_shortcut_Str")).toString();
            if (!shortcut.isEmpty() && function == 15 &&
                (shortcut == general || shortcut == QUrl::fromPercentEncoding(general.toUtf8()))) {
                setting->setValue(field(key, "shortcut_key"),
                                  setting->read(QStringLiteral("mKey_shortcut_key")));
                setting->setValue(field(key, "shortcut_modifiers"),
                                  setting->read(QStringLiteral("mKey_shortcut_modifiers")));
            }
        }
        if (assignment.contains(QStringLiteral("mUrl")))
            setting->setText(field(key, "url"), assignment.value(QStringLiteral("mUrl")).toString());
    }
    return result.success(QStringLiteral("获取成功"), request);
}
