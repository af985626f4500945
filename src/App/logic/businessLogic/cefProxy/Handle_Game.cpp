#include "logic/businessLogic/cefProxy/Handle_Game.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RestfulResult.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/common/DpiTables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <functional>
#include <memory>

namespace HandleGameImpl {

const int reportRates[] = {1000, 500, 250, 125};
const int idleTimes[] = {10, 60, 120, 180};
const int sleepTimes[] = {5, 10, 15, 20, 25, 30, 35, 40};
const char *const gameColourNames[] = {"red", "green", "blue", "purple", "chroma"};

struct Text
{
    const char *key;
    const char *text;
};

// key1 ... key6: the own function's name and the button mask.
const Text keyNames[] = {{"i18n_leftButton", "左键"}, {"i18n_rightButton", "右键"},
                         {"i18n_middButton", "中键"}, {"i18n_forward", "前进"},
                         {"i18n_backward", "后退"},   {"i18n_dpiClick", "DPI切换"}};
const quint8 keyMasks[] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x20};

const Text functionNames[] = {{"i18n_leftButton", "左键"},
                              {"i18n_rightButton", "右键"},
                              {"i18n_middButton", "中键"},
                              {"i18n_forward", "前进"},
                              {"i18n_backward", "后退"},
                              {"i18n_dpiClick", "DPI切换"},
                              {"i18n_toDesk", "显示/恢复桌面"},
                              {"i18n_copy", "复制"},
                              {"i18n_paste", "粘贴"},
                              {"i18n_play_or_pause", "播放/暂停"},
                              {"i18n_lighting_switch", "灯光切换"}};

const Text effectTexts[] = {{"i18n_staticeffect", "静态灯效"},  {"i18n_breathing_lamp", "呼吸"},
                            {"i18n_fantastic", "幻彩"},         {"i18n_amblighting", "流光"},
                            {"i18n_following", "跑马"},         {"i18n_logo_breaking", "LOGO呼吸"},
                            {"i18n_logo_fantastic", "LOGO幻彩"}};

const Text speedTexts[] = {{"i18n_low", "低"}, {"i18n_middle", "中"}, {"i18n_high", "高"}};

QString ui(const Text &text)
{
    return LangHelper::getUIString(QLatin1String(text.key), QString::fromUtf8(text.text));
}

template <size_t N> QStringList uiList(const Text (&texts)[N])
{
    QStringList names;
    for (const Text &text : texts)
        names << ui(text);
    return names;
}

template <size_t N> QJsonArray numbers(const int (&values)[N])
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// Position of the first equal entry; 0 when none is equal.
template <size_t N> int positionOf(const int (&values)[N], int value)
{
    for (size_t i = 0; i < N; ++i) {
        if (values[i] == value)
            return static_cast<int>(i);
    }
    return 0;
}

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

int slotOf(quint8 mask)
{
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit))
            return bit;
    }
    return 0;
}

QString hexByte(int value)
{
    return QStringLiteral("0x%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

void logCommand(const char *name, const char *kind, quint8 mask, int low, int high)
{
    QLOG_DEBUG() << name;
    QLOG_DEBUG() << kind << int(mask) << " low " << hexByte(low) << " high " << hexByte(high);
}

const QString operationDone = QStringLiteral("操作成功");
const QString noParameters = QStringLiteral("请求没有参数");
const QString noValidParameter = QStringLiteral("请求中没有带有效参数");
const QString resetFailed = QStringLiteral("重置失败");

using Items = QMap<QString, QVariant>;
using GameBody =
    std::function<RestfulResult(RestfulResult &, GameDevListener &, DeviceContext &, const Items &)>;

// Runs the body with the current device's game listener under the registry lock; without one
// the answer is code 1 "当前无设备!".
RestfulResult withGame(const QString &method, const Items *items, const GameBody &body)
{
    RestfulResult result(method);
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    auto *listener = context ? qobject_cast<GameDevListener *>(context->listener) : nullptr;
    if (!listener)
        return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                       QStringLiteral("当前无设备!")));
    return body(result, *listener, *context, items ? *items : Items());
}

// Runs the body with the current device's game listener outside the registry lock, for a body
// that waits for the mouse: a Use of the context, taken under the lock, keeps the listener until
// the body returns. The no-device answer as withGame's.
RestfulResult withGameUnlocked(const QString &method,
                               const std::function<RestfulResult(RestfulResult &, GameDevListener &)> &body)
{
    RestfulResult result(method);
    GameDevListener *listener = nullptr;
    std::unique_ptr<DeviceContext::Use> use;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        DeviceContext *context = RunEnv::currentDevice;
        listener = context ? qobject_cast<GameDevListener *>(context->listener) : nullptr;
        if (listener) {
            use = std::make_unique<DeviceContext::Use>(context);
            if (!*use)
                listener = nullptr;
        }
    }
    if (!listener)
        return result.error(1, LangHelper::getUIString(QStringLiteral("i18n_current_no_device"),
                                                       QStringLiteral("当前无设备!")));
    return body(result, *listener);
}

// The DPI list of the state's sensor index; null outside the five lists.
const int *dpiList(const GameState &state)
{
    QLOG_DEBUG() << "byte 25: " << state.dpiTableIx;
    return DpiTables::instance().list(state.dpiTableIx);
}

QJsonObject keyBoardObject(const GameState &state)
{
    const QStringList keyList = Handle_Game::keyFunctionNames();
    const int mask = state.customKeyMask < 0 ? 0 : state.customKeyMask;
    QLOG_DEBUG() << "Key butoon: " << QStringLiteral("%1").arg(mask, 8, 2, QLatin1Char('0'));
    QJsonObject object{{QStringLiteral("keyList"), QJsonArray::fromStringList(keyList)}};
    for (int key = 0; key < 6; ++key) {
        const quint8 keyMask = keyMasks[key];
        const int index =
            (mask & (1 << slotOf(keyMask))) ? Handle_Game::keyFunctionIndex(state, keyMask) : key;
        object.insert(QStringLiteral("key%1").arg(key + 1), keyList.value(index));
    }
    return object;
}

RestfulResult setKeyBoard(RestfulResult &result, GameDevListener &listener, DeviceContext &context,
                          const Items &items)
{
    // The first item named after a key: another item would give mask 0 and rewrite slot 0.
    QString keyName;
    QString functionName;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (Handle_Game::keyAdapt(it.key()) != 0) {
            keyName = it.key();
            functionName = it.value().toString();
            break;
        }
    }
    if (keyName.isEmpty())
        return result.error(1, noValidParameter);
    const QStringList names = Handle_Game::keyFunctionNames();
    int index = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).contains(functionName, Qt::CaseInsensitive)) {
            index = i;
            break;
        }
    }
    const quint8 mask = Handle_Game::keyAdapt(keyName);
    const QChar last = keyName.at(keyName.size() - 1);
    const int keyNo = last.isDigit() ? last.digitValue() : 0;
    if (index == keyNo - 1) {
        Handle_Game::cancelCustomKey(listener, mask);
        Handle_Game::saveCustomKey(context.setting, mask, 0);
        return result.success(operationDone);
    }
    if (index <= 4)
        Handle_Game::mouseCommand(listener, mask, Handle_Game::keyAdapt(names.at(index)));
    else if (index == 5)
        Handle_Game::dpiCommand(listener, mask);
    else if (index == 6)
        Handle_Game::standardCommand(listener, mask, 0x08, 0x07);
    else if (index == 7)
        Handle_Game::standardCommand(listener, mask, 0x01, 0x06);
    else if (index == 8)
        Handle_Game::standardCommand(listener, mask, 0x01, 0x19);
    else if (index == 9)
        Handle_Game::mediaCommand(listener, mask, 0xCD);
    else
        Handle_Game::lightCommand(listener, mask);
    Handle_Game::saveCustomKey(context.setting, mask, index);
    return result.success(operationDone);
}

RestfulResult setLightingEffect(RestfulResult &result, GameDevListener &listener, const Items &items)
{
    const QString effect = items.value(QStringLiteral("effect")).toString();
    const QString color = items.value(QStringLiteral("color")).toString();
    const int b = listener.gameState().lightingEffect & 0xFF;
    int colour = 0;
    for (int i = 0; i < 5; ++i) {
        if (color == QLatin1String(gameColourNames[i])) {
            colour = i;
            break;
        }
    }
    const QStringList effects = Handle_Game::effectNames();
    int value;
    if (effect == effects.value(0)) {
        value = 0x10 | colour | (b & 0xE0);
    } else if (effect.isEmpty()) {
        value = (b & 0xF0) | colour;
    } else {
        const int moving = qMax(0, effects.mid(1).indexOf(effect));
        value = moving | (b & 0xE0);
    }
    QLOG_DEBUG() << "lightSta : " << ((value >> 4) & 1) << "index : " << (value & 0x0F);
    listener.setLightingEffect(value);
    return result.success(operationDone);
}

} // namespace HandleGameImpl

namespace Hg = HandleGameImpl;

namespace {
Handle_Game handleGame;
} // namespace

QStringList Handle_Game::keyFunctionNames()
{
    return Hg::uiList(Hg::functionNames);
}

QStringList Handle_Game::effectNames()
{
    return Hg::uiList(Hg::effectTexts);
}

QStringList Handle_Game::speedNames()
{
    return Hg::uiList(Hg::speedTexts);
}

quint8 Handle_Game::keyAdapt(const QString &keyName)
{
    QLOG_DEBUG() << "keyAdapt: " << keyName;
    for (int key = 0; key < 6; ++key) {
        if (keyName.compare(QStringLiteral("key%1").arg(key + 1), Qt::CaseInsensitive) == 0 ||
            keyName.compare(Hg::ui(Hg::keyNames[key]), Qt::CaseInsensitive) == 0)
            return Hg::keyMasks[key];
    }
    return 0;
}

void Handle_Game::mouseCommand(GameDevListener &listener, quint8 mask, quint8 buttons)
{
    Hg::logCommand("Handle_Game::mouseCommand", "mouse BtnIx ", mask, 0x10, buttons);
    listener.setCustomKey(mask, 0x10, buttons);
}

void Handle_Game::standardCommand(GameDevListener &listener, quint8 mask, quint8 modifiers, quint8 usage)
{
    const int first = 0x50 | modifiers;
    Hg::logCommand("Handle_Game::standardCommand", "standard BtnIx ", mask, first, usage);
    listener.setCustomKey(mask, first, usage);
}

void Handle_Game::mediaCommand(GameDevListener &listener, quint8 mask, int usage)
{
    const int first = 0x90 | ((usage / 256) & 0xFF);
    const int second = usage % 256;
    Hg::logCommand("Handle_Game::mediaCommand", "media BtnIx ", mask, first, second);
    listener.setCustomKey(mask, first, second);
}

void Handle_Game::dpiCommand(GameDevListener &listener, quint8 mask)
{
    Hg::logCommand("Handle_Game::dpiCommand", "mouse BtnIx ", mask, 0xD0, 0x00);
    listener.setCustomKey(mask, 0xD0, 0x00);
}

void Handle_Game::lightCommand(GameDevListener &listener, quint8 mask)
{
    Hg::logCommand("Handle_Game::lightCommand", "mouse BtnIx ", mask, 0xD0, 0x03);
    listener.setCustomKey(mask, 0xD0, 0x03);
}

void Handle_Game::cancelCustomKey(GameDevListener &listener, quint8 mask)
{
    QLOG_DEBUG() << "Handle_Game::cancelCustomKey";
    QLOG_DEBUG() << "cancel BtnIx " << int(mask);
    listener.cancelCustomKey(mask);
}

int Handle_Game::keyFunctionIndex(const GameState &state, quint8 mask)
{
    const int slot = Hg::slotOf(mask);
    QLOG_DEBUG() << "zeroCnt : " << slot;
    const int first = state.keyFunctions[2 * slot];
    const int second = state.keyFunctions[2 * slot + 1];
    switch (first >> 6) {
    case 0:
        switch (second) {
        case 0x01:
            return 0;
        case 0x02:
            return 1;
        case 0x04:
            return 2;
        case 0x10:
            return 3;
        case 0x08:
            return 4;
        default:
            return 0;
        }
    case 1:
        return second == 0x07 ? 6 : second == 0x06 ? 7 : second == 0x19 ? 8 : 0;
    case 2:
        return 9;
    default:
        return second == 0x00 ? 5 : second == 0x03 ? 10 : 0;
    }
}

void Handle_Game::saveCustomKey(BaseSetting *setting, quint8 mask, int functionIndex)
{
    auto *mouse = dynamic_cast<MouseSetting *>(setting);
    if (!mouse)
        return;
    int position = -1;
    for (int key = 0; key < 6; ++key) {
        if (Hg::keyMasks[key] == mask)
            position = key;
    }
    // The read and the write of the array are one change.
    QMutexLocker lock(&mouse->lock());
    const QJsonDocument stored = QJsonDocument::fromJson(mouse->custom_key.toUtf8());
    QJsonArray keys = stored.array();
    if (!stored.isArray() || keys.size() != 6)
        keys = QJsonArray{0, 0, 0, 0, 0, 0};
    if (position < 0)
        return;
    keys[position] = functionIndex;
    const QString text = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << "save keyArr" << text;
    mouse->setText(QStringLiteral("custom_key"), text);
}

void Handle_Game::fillDpiColor(quint8 &plane2, quint8 &plane1, quint8 &plane0, quint8 gear, quint8 colour)
{
    QLOG_DEBUG() << "fillDpiColor bitPos: " << int(gear) << ", val: " << int(colour);
    if (gear > 7)
        return;
    const quint8 bit = static_cast<quint8>(1u << gear);
    plane2 = static_cast<quint8>((plane2 & ~bit) | ((colour & 4) ? bit : 0));
    plane1 = static_cast<quint8>((plane1 & ~bit) | ((colour & 2) ? bit : 0));
    plane0 = static_cast<quint8>((plane0 & ~bit) | ((colour & 1) ? bit : 0));
}

Handle_Game::Handle_Game()
{
    using namespace Hg;
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, GameBody body) {
        const QString method = QLatin1String(name);
        registry->registerMethod(
            method, QString::fromUtf8(description),
            [method, body](QList<QVariant> *, QMap<QString, QVariant> *items) {
                return withGame(method, items, body);
            },
            false);
    };
    // A setter of one value: no items, then the item missing, then the body.
    const auto needs = [](const char *item, const QString &missingItems, const QString &missingItem,
                          std::function<void(GameDevListener &, const QVariant &)> apply) -> GameBody {
        const QString name = QLatin1String(item);
        return [=](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &items) {
            if (items.isEmpty())
                return result.error(1, missingItems);
            if (!items.contains(name))
                return result.error(1, missingItem);
            apply(listener, items.value(name));
            return result.success(operationDone);
        };
    };

    add("device/rptRateIx", "获取回报率",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const GameState state = listener.gameState();
            QJsonObject object{{QStringLiteral("rptList"), numbers(reportRates)}};
            if (state.rptRateIx >= 0 && state.rptRateIx < 4)
                object.insert(QStringLiteral("rpt"), reportRates[state.rptRateIx]);
            return result.success(operationDone, compactText(object));
        });
    add("device/setRptRateIx", "设置回报率",
        needs("rpt", noParameters, noValidParameter, [](GameDevListener &listener, const QVariant &value) {
            listener.setRptRate(positionOf(reportRates, value.toInt()));
        }));
    add("device/idleTime", "闲置时间",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const GameState state = listener.gameState();
            QJsonObject object{{QStringLiteral("idleTimeList"), numbers(idleTimes)}};
            if (state.idleIx >= 0 && state.idleIx < 4)
                object.insert(QStringLiteral("idleTime"), idleTimes[state.idleIx]);
            return result.success(operationDone, compactText(object));
        });
    add("device/setIdleTime", "设置闲置时间",
        needs("idleTime", noParameters, noParameters, [](GameDevListener &listener, const QVariant &value) {
            listener.setidleTime(positionOf(idleTimes, value.toInt()));
        }));
    add("device/sleepTmr", "睡眠时间",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const GameState state = listener.gameState();
            QJsonObject object{{QStringLiteral("sleepList"), numbers(sleepTimes)}};
            if (state.sleepTmrIx >= 0 && state.sleepTmrIx < 8)
                object.insert(QStringLiteral("timer"), sleepTimes[state.sleepTmrIx]);
            return result.success(operationDone, compactText(object));
        });
    add("device/selSleepTmr", "设置睡眠时间",
        needs("timer", noParameters, noValidParameter, [](GameDevListener &listener, const QVariant &value) {
            listener.setSleepTmr(positionOf(sleepTimes, value.toInt()));
        }));
    add("device/sleepEn", "移动唤醒",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const QJsonObject object{{QStringLiteral("isOpen"), listener.gameState().sleepEn != 0}};
            return result.success(operationDone, compactText(object));
        });
    add("device/setSleepEn", "设置移动唤醒",
        needs("isOpen", noParameters, noValidParameter,
              [](GameDevListener &listener, const QVariant &value) { listener.setSleepEn(value.toBool()); }));
    add("device/gameModeEn", "游戏模式",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const QJsonObject object{{QStringLiteral("gameModeEn"), listener.gameState().gameEn != 0}};
            return result.success(operationDone, object);
        });
    add("device/setGameModeEn", "设置游戏模式",
        needs("gameModeEn", noParameters, noValidParameter,
              [](GameDevListener &listener, const QVariant &value) {
                  listener.setGameModeEnOnOff(value.toBool());
              }));
    add("device/lightingOnOff", "灯光开关",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const QJsonObject object{{QStringLiteral("isOpen"), listener.gameState().lightingOn != 0}};
            return result.success(operationDone, compactText(object));
        });
    add("device/setLightingOnOff", "设置灯光开关",
        needs("isOpen", noParameters, noValidParameter, [](GameDevListener &listener, const QVariant &value) {
            listener.setLightingOnOff(value.toBool());
        }));
    // Answers for any device, also none.
    registry->registerMethod(
        QStringLiteral("device/showLightingEffect"), QStringLiteral("是否显示灯效"),
        [](QList<QVariant> *, QMap<QString, QVariant> *) {
            RestfulResult result(QStringLiteral("device/showLightingEffect"));
            bool hidden = false;
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                if (RunEnv::currentDevice) {
                    if (const ProductInfoPtr product = RunEnv::currentDevice->productInfo())
                        hidden = product->noLightingEffect;
                }
            }
            return result.success(operationDone, QJsonObject{{QStringLiteral("noLightingEffect"), hidden}});
        },
        false);
    add("device/lightingEffect", "灯效设置",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const int b = listener.gameState().lightingEffect;
            const QStringList effects = Handle_Game::effectNames();
            QJsonArray colours;
            for (const char *colour : gameColourNames)
                colours.append(QLatin1String(colour));
            QString effect;
            QString colour;
            if (b >= 0 && (b & 0x10)) {
                effect = effects.value(0);
                colour = colours.at(b & 0x0F).toString();
            } else if (b >= 0) {
                effect = effects.value((b & 0x0F) + 1);
                colour = QStringLiteral("green");
            }
            const QJsonObject object{{QStringLiteral("effectList"), QJsonArray::fromStringList(effects)},
                                     {QStringLiteral("colorList"), colours},
                                     {QStringLiteral("effect"), effect},
                                     {QStringLiteral("color"), colour}};
            return result.success(operationDone, compactText(object));
        });
    add("device/setLightingEffect", "设置灯光灯效",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &items) {
            if (items.isEmpty())
                return result.error(1, noParameters);
            if (!items.contains(QStringLiteral("effect")) && !items.contains(QStringLiteral("color")))
                return result.error(1, noValidParameter);
            return setLightingEffect(result, listener, items);
        });
    add("device/lightingSppedt", "灯光快慢",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const int speed = (listener.gameState().lightingBytes[0] >> 4) & 0x0F;
            const QStringList speeds = Handle_Game::speedNames();
            QJsonObject object{{QStringLiteral("speedList"), QJsonArray::fromStringList(speeds)}};
            if (speed <= 2)
                object.insert(QStringLiteral("speed"), speeds.at(speed));
            return result.success(operationDone, compactText(object));
        });
    add("device/setLightingSppedt", "设置灯光快慢",
        needs("spped", noValidParameter, noValidParameter,
              [](GameDevListener &listener, const QVariant &value) {
                  listener.setLightingSpeed(qMax(0, Handle_Game::speedNames().indexOf(value.toString())));
              }));
    add("device/resetLightingEffect", "重置灯光",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            listener.resetLightingEffect();
            return result.success(operationDone);
        });
    add("device/dpiList", "dpi设置",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            const GameState state = listener.gameState();
            const int *list = dpiList(state);
            QJsonArray all;
            QJsonArray selected;
            QJsonObject object;
            if (list) {
                for (int gear = 0; gear < DpiTables::GearCount; ++gear) {
                    all.append(list[gear]);
                    if (state.dpiSelectMask & (1 << gear))
                        selected.append(list[gear]);
                }
                if (state.dpiGear >= 0 && state.dpiGear < DpiTables::GearCount)
                    object.insert(QStringLiteral("currentDpi"), list[state.dpiGear]);
            }
            object.insert(QStringLiteral("dpiList"), all);
            object.insert(QStringLiteral("sleectList"), selected);
            object.insert(QStringLiteral("sensorId"), state.dpiTableIx);
            return result.success(operationDone, compactText(object));
        });
    add("device/setDpListColor", "修改dpi列表颜色",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &items) {
            const QString indexText = items.value(QStringLiteral("dpiIndex")).toString();
            const QString colourText = items.value(QStringLiteral("dpiColor")).toString();
            if (!items.contains(QStringLiteral("dpiIndex")) || !items.contains(QStringLiteral("dpiColor")))
                return result.error(1, noValidParameter);
            const GameState state = listener.gameState();
            quint8 plane0 = state.dpiColors[0];
            quint8 plane1 = state.dpiColors[1];
            quint8 plane2 = state.dpiColors[2];
            QLOG_DEBUG() << "colors : "
                         << QStringLiteral("%1: %2; %3: %4; %5: %6; ")
                                .arg(0)
                                .arg(plane0, 0, 16)
                                .arg(1)
                                .arg(plane1, 0, 16)
                                .arg(2)
                                .arg(plane2, 0, 16);
            // Out-of-range numbers become gears above 7, which change nothing.
            const int gear = indexText.toInt();
            const int colour = colourText.toInt();
            Handle_Game::fillDpiColor(plane2, plane1, plane0,
                                      static_cast<quint8>(gear >= 0 && gear <= 7 ? gear : 8),
                                      static_cast<quint8>(colour & 0x07));
            listener.setDpiColorBytes(plane0, plane1, plane2);
            return result.success(operationDone, QJsonObject{{QStringLiteral("dpiIndex"), indexText},
                                                             {QStringLiteral("dpiColor"), colourText}});
        });
    add("device/setDpList", "修改dpi列表",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &items) {
            if (!items.contains(QStringLiteral("sleectList")))
                return result.error(1, noValidParameter);
            const int *list = dpiList(listener.gameState());
            if (!list)
                return result.error(1, noValidParameter);
            const QStringList parts =
                items.value(QStringLiteral("sleectList")).toString().split(QLatin1Char(','));
            QLOG_DEBUG() << "sleect List: " << parts;
            int mask = 0;
            for (const QString &part : parts) {
                const int value = part.toInt();
                for (int gear = 0; gear < DpiTables::GearCount; ++gear) {
                    if (list[gear] == value)
                        mask |= 1 << gear;
                }
            }
            QLOG_DEBUG() << " dpiList " << mask;
            listener.setDpiSelectList(mask);
            return result.success(operationDone);
        });
    add("device/setCurrentDpi", "修改dpi",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &items) {
            const int *list = dpiList(listener.gameState());
            if (!list)
                return result.error(1, noValidParameter);
            const int value = items.value(QStringLiteral("currentDpi")).toInt();
            QLOG_DEBUG() << "currentDpi: " << value;
            int gear = 0;
            if (items.contains(QStringLiteral("currentDpi"))) {
                for (int n = 0; n < DpiTables::GearCount; ++n) {
                    if (list[n] == value)
                        gear = n;
                }
            }
            QLOG_DEBUG() << " dpiIx " << gear;
            listener.setCurrentDpi(gear);
            return result.success(operationDone);
        });
    add("device/keyBoard", "按键设置",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            return result.success(operationDone, compactText(keyBoardObject(listener.gameState())));
        });
    add("device/setKeyBoard", "设置按键",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &context, const Items &items) {
            if (items.isEmpty())
                return result.error(1, noParameters);
            return Hg::setKeyBoard(result, listener, context, items);
        });
    // The reset waits for the mouse's answer; without one (or once the listener stops) it fails.
    registry->registerMethod(
        QStringLiteral("device/reset"), QStringLiteral("设备重置"),
        [](QList<QVariant> *, QMap<QString, QVariant> *) {
            return withGameUnlocked(QStringLiteral("device/reset"),
                                    [](RestfulResult &result, GameDevListener &listener) {
                                        if (!listener.resetSettings())
                                            return result.error(1, resetFailed);
                                        listener.requestReset();
                                        return result.success(operationDone);
                                    });
        },
        false);
    add("device/battery", "电池电量",
        [](RestfulResult &result, GameDevListener &listener, DeviceContext &, const Items &) {
            listener.publishCharge();
            const int battery = listener.gameState().battery;
            const QJsonObject object{{QStringLiteral("battery"), battery == 0 ? 100 : battery}};
            return result.success(operationDone, compactText(object));
        });
}
