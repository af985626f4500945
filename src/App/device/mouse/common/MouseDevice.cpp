#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"
#include "config/InstallationDefaults.h"
#include "config/MouseInstallationDefaults.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseCommands.h"
#include "device/mouse/common/MouseKeys.h"
#include "device/mouse/common/MouseStatusReport.h"
#include "device/mouse/common/OpticalDpiTable.h"
#include "device/mouse/common/TimerWorkThread.h"
#include "orm/data/AudioRecordVO.h"
#include "systems/WindowsVersion.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QKeySequence>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <exception>

namespace MouseDeviceImpl {

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// Models whose AI-voice typing holds its text back until the device lets it go.
bool defersTyping(int model)
{
    return model == 22 || model == 1058 || model == 2147 || model == 40;
}

// Applies the catalogue's settings object key by key.
void applySettings(BaseSetting *setting, const QJsonObject &object, bool resetIndex, bool logEach)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString &key = it.key();
        if (resetIndex && (key.contains(QLatin1String("mKey_function")) ||
                           key.contains(QLatin1String("mKeyLong_function")) ||
                           key.contains(QLatin1String("mKeyShort_function"))))
            setting->setValue(QStringLiteral("mKey_functionIndex"), -1);
        const QVariant value = it.value().toVariant();
        setting->setValue(key, value);
        if (logEach)
            QLOG_DEBUG() << "set mouseButtons key : " << key << " value: " << value;
    }
}

} // namespace MouseDeviceImpl

using namespace MouseDeviceImpl;

MouseDevice::MouseDevice(DeviceContext *context)
    : IDeviceLogic(context), m_worker(new TimerWorkThread([this](bool start) { onLongPressDecided(start); }))
{}

MouseDevice::~MouseDevice()
{
    // Ends the long-press thread before the members its decision reads go.
    m_worker.reset();
    deletePreloadedWindows();
    QList<DpiChangePtr> pending;
    {
        QMutexLocker lock(&m_dpiMutex);
        pending.swap(m_pendingDpis);
    }
    for (const DpiChangePtr &change : pending)
        change->settle(DpiChange::Dropped);
}

IDeviceLogic::KeyState *MouseDevice::keyState(int which)
{
    Q_UNUSED(which)
    return &m_keyState;
}

bool MouseDevice::fillRecordProduct(int kind, AudioRecordVO *record)
{
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

void MouseDevice::releaseDevice() {}

void MouseDevice::onLinkData(int first, int second)
{
    Q_UNUSED(first)
    Q_UNUSED(second)
}

int MouseDevice::model() const
{
    return m_context && m_context->device ? int(m_context->device->model) : DeviceHardwareInfo::UnknownModel;
}

// ---- Settings ----

void MouseDevice::applySystemOutputMode(BaseSetting *setting)
{
    if (WindowsVersion::isBelowWindows10()) {
        setting->asr_typingOutputMode = 1;
    } else {
        switch (WindowsVersion::checkWindows11()) {
        case WindowsVersion::Windows11Check::Unavailable:
            break;
        case WindowsVersion::Windows11Check::Windows11:
            QLOG_DEBUG() << "Running on Windows 11";
            setting->asr_typingOutputMode = 2;
            setting->setValue(QStringLiteral("isWin11"), true);
            break;
        case WindowsVersion::Windows11Check::NotWindows11:
            QLOG_DEBUG() << "Not running on Windows 11";
            setting->asr_typingOutputMode = 2;
            break;
        }
    }
}

BaseSetting *MouseDevice::createSetting()
{
    auto *setting = new MouseSetting();
    setting->mKey_function = KA_Typing;
    if (model() == 280)
        setting->mKey_functions = QStringLiteral("7,8,16;21");

    applySystemOutputMode(setting);

    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    if (product) {
        QLOG_DEBUG() << "userSetting :" << product->userSetting;
        applySettings(setting, product->userSetting, true, false);
        QLOG_DEBUG() << "mouseButtons  :" << product->keyFunctionDefaults;
        applySettings(setting, product->keyFunctionDefaults, false, true);
    }
    setting->mKey_url = InstallationDefaults::mKeyUrl();
    setting->mKey_searchEngine = InstallationDefaults::searchHost();
    return setting;
}

// ---- Requests ----

void MouseDevice::request(int type, int flags, const QString &message)
{
    emitInvokeFunction(static_cast<KelvarinActionType>(type), KelvarinFunctionFlags(QFlag(flags)), message);
}

KeyAction *MouseDevice::searchAction() const
{
    // The record stays alive with the context's catalogue match.
    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    return product ? product->findKeyAction(QStringLiteral("searchClick")) : nullptr;
}

bool MouseDevice::hasKeyActions() const
{
    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    return product && !product->keyActions.isEmpty();
}

void MouseDevice::startAiVoice()
{
    if (KeyAction *action = searchAction()) {
        QLOG_DEBUG() << "context->selectedAction = action";
        if (model() == 18) {
            request(KA_TranslationTyping, KF_Start, QStringLiteral("Start Translation Typing"));
        } else {
            selectAction(action, true);
            request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
        }
    } else if (defersTyping(model())) {
        if (m_context)
            m_context->deferTyping = true;
        request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
    } else if (hasKeyActions()) {
        request(KA_VoiceSearch, KF_Start, QStringLiteral("Start VoiceSearch"));
    } else {
        request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
    }
}

void MouseDevice::stopAiVoice()
{
    if (searchAction()) {
        if (model() == 18)
            request(KA_TranslationTyping, KF_Stop, QStringLiteral("Stop Translation Typing"));
        else
            request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
    } else if (defersTyping(model())) {
        request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
    } else if (hasKeyActions()) {
        request(KA_VoiceSearch, KF_Stop, QStringLiteral("Stop Search"));
    } else {
        request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
    }
}

void MouseDevice::startPressTimer()
{
    m_worker->start();
}

void MouseDevice::setLongPressInterval(int ms)
{
    m_worker->setInterval(ms);
}

// ---- Device keys ----

bool MouseDevice::resolveKey(const DeviceKeyEvent &event)
{
    try {
        QLOG_TRACE() << "resolveKey value = " << keyEventText(event);
        if (event.clickCount < 1)
            return false;
        if (AppHelper::isCTYunForground())
            return false;
        if (event.source == 1) {
            resolveShortcut(event);
            return false;
        }
        QLOG_TRACE() << "resolveKey value = " + hex2(event.key) + QStringLiteral(", click count = ") +
                            QString::number(event.clickCount);

        const int deviceModel = model();
        if (MouseKeys::hasSoftwareLongPress(deviceModel))
            QLOG_TRACE() << "resolveKey value = " + hex2(event.key);
        const MouseKeys::Remapped remapped =
            MouseKeys::remap(deviceModel, event.key, [this] { return mKeyFunction(); });
        int key = remapped.key;
        switch (remapped.kind) {
        case MouseKeys::Remapped::Drop:
            return false;
        case MouseKeys::Remapped::LongPressDown:
            if (TimerWorkThread::pressDown()) {
                startPressTimer();
                qDebug() << "m_pressTimer->start();";
                return false;
            }
            key = MouseKeys::AiLongStart;
            break;
        case MouseKeys::Remapped::LongPressUp: {
            const TimerWorkThread::Release released = TimerWorkThread::release();
            QLOG_DEBUG() << "is_longPress :" << (released != TimerWorkThread::Release::Short);
            if (released == TimerWorkThread::Release::Deferred)
                return false; // the deciding thread stops the long press it is starting
            key = released == TimerWorkThread::Release::LongStop ? int(MouseKeys::AiLongStop)
                                                                 : int(MouseKeys::AiShort);
            break;
        }
        case MouseKeys::Remapped::Key:
            break;
        }

        if (event.clickCount == 1)
            resolveSinglePress(key);
        else
            resolveRepeatPress(key, event.clickInterval);

        if (key == MouseKeys::TranslationShort) {
            const int function = trKeyFunction(true);
            if (function == KA_OpenAiPage)
                openAiPage();
            else
                request(function, KF_Stop, QStringLiteral("M Start"));
        }
    } catch (const std::exception &) {
        QLOG_FATAL() << "Exception Happen!!";
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

void MouseDevice::onLongPressDecided(bool start)
{
    try {
        resolveSinglePress(start ? MouseKeys::AiLongStart : MouseKeys::AiLongStop);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseDevice::resolveSinglePress(int key)
{
    // Start and stop of a long-press function; 23 is the AI voice handled here.
    const auto longFunction = [this](int function, bool start, const QString &message) {
        if (function == KA_AiVoice) {
            if (start)
                startAiVoice();
            else
                stopAiVoice();
            return;
        }
        request(function, start ? KF_Start : KF_Stop, message);
    };
    const auto mLongFunction = [this] {
        const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
        const bool shortClick = product && product->mKeyShortClick;
        return shortClick ? mKeyPressFunction(false) : mKeyFunction();
    };

    switch (key) {
    case 0x1d:
    case 0x1e:
    case 0x1f:
        request(KA_ShowMouseKeyInfo, KF_Stop, QStringLiteral("0x") + hex2(key));
        break;
    case MouseKeys::VoiceLongStart:
        longFunction(voiceKeyFunction(false), true, QStringLiteral("Start Typing"));
        break;
    case MouseKeys::VoiceLongStop:
        longFunction(voiceKeyFunction(false), false, QStringLiteral("Stop Typing"));
        break;
    case MouseKeys::AiLongStart:
        longFunction(aiKeyFunction(false), true, QStringLiteral("Start AI Typing"));
        break;
    case MouseKeys::AiLongStop:
        longFunction(aiKeyFunction(false), false, QStringLiteral("Stop AI Typing"));
        break;
    case MouseKeys::TranslationLongStart:
        longFunction(trKeyFunction(false), true, QStringLiteral("Start Translation Typing"));
        break;
    case MouseKeys::TranslationLongStop:
        longFunction(trKeyFunction(false), false, QStringLiteral("Stop Translation Typing"));
        break;
    case MouseKeys::MLongStart: {
        const int function = mLongFunction();
        if (function != KA_AiVoice)
            QLOG_DEBUG() << "start M functionType : " << function;
        longFunction(function, true, QStringLiteral("M Start"));
        break;
    }
    case MouseKeys::MLongStop: {
        const int function = mLongFunction();
        if (function != KA_AiVoice)
            QLOG_DEBUG() << "stop M functionType : " << function;
        longFunction(function, false, QStringLiteral("M Stop"));
        break;
    }
    case MouseKeys::VoiceShortStart:
    case MouseKeys::VoiceShortStop: {
        const bool start = key == MouseKeys::VoiceShortStart;
        const int function = voiceKeyFunction(true);
        if (function == KA_Chat) {
            if (start) {
                startChat();
            } else {
                QLOG_DEBUG() << "stop chating";
                request(KA_Chat, KF_Stop, QStringLiteral("Stop Chating"));
            }
        } else if (function % 1000 == KA_Typing) {
            request(KA_Typing, start ? KF_Start : KF_Stop,
                    start ? QStringLiteral("Start Typing") : QStringLiteral("Stop Typing"));
        } else if (function == KA_OpenAiPage) {
            openAiPage();
        } else {
            request(function, KF_Stop, QStringLiteral("M Start"));
        }
        break;
    }
    case MouseKeys::AiShort: {
        const int function = aiKeyFunction(true);
        if (function == KA_OpenAiPage)
            openAiPage();
        else
            request(function, KF_Stop, QStringLiteral("M Start"));
        break;
    }
    case MouseKeys::MShort: {
        const int function = mKeyPressFunction(true);
        if (function == KA_OpenAiPage)
            openAiPage();
        else
            request(function, KF_Stop, QStringLiteral("M Stop"));
        break;
    }
    default:
        break;
    }
}

void MouseDevice::startChat()
{
    int flags = 0x11;
    if (m_context && m_context->setting) {
        QMutexLocker lock(&m_context->setting->lock());
        if (!m_context->setting->double_subtitle_ui_disable)
            flags |= KF_SubtitleUi;
        if (!m_context->setting->double_subtitle_ui_trans_disable)
            flags |= KF_IdentifyText;
    }
    QLOG_DEBUG() << "start chating"
                 << ", flags -  " << QStringLiteral("%1").arg(flags, 10, 2, QLatin1Char(' '));
    request(KA_Chat, flags, QStringLiteral("Start Chating"));
}

void MouseDevice::resolveRepeatPress(int key, int clickInterval)
{
    switch (key) {
    case MouseKeys::AiShort:
    case MouseKeys::MShort:
        resolveSinglePress(key);
        break;
    case MouseKeys::MNext:
    case MouseKeys::MPrevious:
        if (clickInterval < 500)
            cycleMKeyFunction(key == MouseKeys::MNext);
        break;
    default:
        break;
    }
}

void MouseDevice::cycleMKeyFunction(bool forward)
{
    BaseSetting *setting = m_context ? m_context->setting : nullptr;
    if (!setting)
        return;
    QString functions;
    int index = -1;
    {
        QMutexLocker lock(&setting->lock());
        functions = setting->mKey_functions;
        index = setting->mKey_functionIndex;
    }
    int next = 0;
    if (!MouseKeys::cycleIndex(functions, index, forward, &next)) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        request(KA_MKey, KF_ShowMessage,
                QCoreApplication::translate("TNotify", "没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    setting->setValue(QStringLiteral("mKey_functionIndex"), next);
    request(KA_MKey, KF_Start, QStringLiteral("M Key clicked"));
}

// ---- Keyboard-hook keys ----

void MouseDevice::pressRequest(int type, int pressStatus, const QString &startText, const QString &stopText)
{
    const bool start = pressStatus == Press_Click ? !m_keyFunctionRunning : pressStatus == Press_On;
    request(type, start ? KF_Start : KF_Stop, start ? startText : stopText);
    m_keyFunctionRunning = start;
}

void MouseDevice::resolveShortcut(const DeviceKeyEvent &event)
{
    const auto found = MouseKeys::vkToQtKeyMap().constFind(event.key);
    if (found == MouseKeys::vkToQtKeyMap().constEnd())
        return;
    const QKeySequence sequence(found.value());
    QString typing;
    QString translation;
    QString search;
    if (m_context && m_context->setting) {
        QMutexLocker lock(&m_context->setting->lock());
        typing = m_context->setting->shortcut_typing;
        translation = m_context->setting->shortcut_translation;
        search = m_context->setting->shortcut_search;
    }
    if (MouseKeys::shortcutMatches(typing, sequence)) {
        pressRequest(KA_Typing, event.pressStatus, QStringLiteral("Start Typing"),
                     QStringLiteral("Stop Typing"));
    } else if (MouseKeys::shortcutMatches(translation, sequence)) {
        pressRequest(KA_TranslationTyping, event.pressStatus, QStringLiteral("Start Translation Typing"),
                     QStringLiteral("Stop Translation Typing"));
    } else if (MouseKeys::shortcutMatches(search, sequence)) {
        const bool start = event.pressStatus == Press_On;
        request(KA_VoiceSearch, start ? KF_Start : KF_Stop,
                start ? QStringLiteral("Start Search") : QStringLiteral("Stop Search"));
        m_keyFunctionRunning = start;
    }
}

bool MouseDevice::resolveSdkKey(const DeviceKeyEvent &event)
{
    try {
        QLOG_DEBUG() << "SDK Handle Key = " << keyEventText(event);
        if (event.key == MouseKeys::VoiceLongStart || event.key == MouseKeys::VoiceShortStart)
            request(KA_SdkVoice, KF_Start, QStringLiteral("SDK Voice"));
        else if (event.key == MouseKeys::VoiceLongStop || event.key == MouseKeys::VoiceShortStop)
            request(KA_SdkVoice, KF_Stop, QStringLiteral("SDK Voice"));
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool MouseDevice::resolveSystemKey(const DeviceKeyEvent &event)
{
    try {
        QLOG_DEBUG() << "resolveKey value = " << keyEventText(event);
        const int modifiers = event.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        const QKeySequence sequence(event.key | modifiers);
        if (event.clickCount < 1)
            return false;
        if (event.source != 1)
            return true;
        const auto combination = [&sequence](int key) {
            return sequence == QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | key);
        };
        if (combination(Qt::Key_Z))
            request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
        if (combination(Qt::Key_X))
            request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
        if (combination(Qt::Key_P))
            request(mKeyFunction(), KF_Start, QStringLiteral("M Start"));
        if (combination(Qt::Key_Y))
            request(mKeyFunction(), KF_Stop, QStringLiteral("M Stop"));
        if (combination(Qt::Key_G))
            request(KA_TranslationTyping, KF_Start, QStringLiteral("Start Translation Typing"));
        if (combination(Qt::Key_A))
            request(KA_TranslationTyping, KF_Stop, QStringLiteral("Stop Translation Typing"));
        if (combination(Qt::Key_V)) {
            if (KeyAction *action = searchAction()) {
                QLOG_DEBUG() << "context->selectedAction = action";
                selectAction(action, true);
                request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
            } else {
                request(KA_VoiceSearch, KF_Start, QStringLiteral("Start Search"));
            }
        }
        if (combination(Qt::Key_B) || event.key == Qt::Key_B) {
            if (searchAction())
                request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
            else
                request(KA_VoiceSearch, KF_Stop, QStringLiteral("Stop Search"));
        }
        if (combination(Qt::Key_U)) {
            if (KeyAction *action = searchAction())
                selectAction(action, false);
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
    return true;
}

bool MouseDevice::resolveSystemKeyRelease(const DeviceKeyEvent &event)
{
    try {
        QLOG_DEBUG() << "resolveKey value = " << keyEventText(event);
        if (event.source == 1) {
            const auto found = MouseKeys::vkToQtKeyMap().constFind(event.key);
            if (found == MouseKeys::vkToQtKeyMap().constEnd())
                return false;
            QLOG_DEBUG() << "Key value = " << found.value();
            const QKeySequence sequence(found.value());
            if (MouseKeys::shortcutMatches(QStringLiteral("F7"), sequence)) {
                const bool start = event.pressStatus == Press_On;
                request(KA_Typing, start ? KF_Start : KF_Stop,
                        start ? QStringLiteral("Start Typing") : QStringLiteral("Stop Typing"));
                m_keyFunctionRunning = start;
            }
            if (MouseKeys::shortcutMatches(QStringLiteral("F10"), sequence) &&
                event.pressStatus == Press_Off) {
                if (KeyAction *action = searchAction())
                    selectAction(action, false);
            }
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
    return true;
}

bool MouseDevice::handleCombineKey(const DeviceKeyEvent &event)
{
    try {
        QLOG_DEBUG() << "handleCombineKey value = " << keyEventText(event);
        const QKeySequence sequence(event.key | (event.modifiers & Qt::ControlModifier));
        if (event.clickCount < 1)
            return false;
        if (event.source != 1)
            return true;
        if (sequence == QKeySequence(Qt::CTRL | Qt::Key_1))
            pressRequest(KA_Typing, event.pressStatus, QStringLiteral("Start Typing"),
                         QStringLiteral("Stop Typing"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_2))
            pressRequest(KA_TranslationTyping, event.pressStatus, QStringLiteral("Start Translation Typing"),
                         QStringLiteral("Stop Translation Typing"));
        writeCommand(MouseCommands::indicator(m_keyFunctionRunning));
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
    return true;
}

// ---- Commands, status and DPI ----

void MouseDevice::writeCommand(const QByteArray &command)
{
    if (m_context && m_context->listener)
        m_context->listener->write(command);
}

void MouseDevice::setLight(bool on)
{
    writeCommand(MouseCommands::light(on));
}

void MouseDevice::setOpenUrl(bool on)
{
    writeCommand(MouseCommands::openUrl(on));
}

bool MouseDevice::isMakerDevice(const QString &manufacturer, const QString &uuid)
{
    return MouseStatusReport::isMakerDevice(manufacturer, uuid);
}

MouseDevice::ConnectionKind MouseDevice::connectionKind(const DeviceContext *context)
{
    const DeviceIdentifierPtr ident = context ? context->deviceIdent() : nullptr;
    if (ident && ident->isBluetooth())
        return {1, -1, -1};
    // An identifier without a name matches any device: it says nothing about the cable.
    if (ident && !ident->name.isEmpty() &&
        QStringLiteral("pEmor.Mouse,Brixa AI Mouse").contains(ident->name) &&
        ident->name != QLatin1String("AI Mouse"))
        return {-1, -1, 1};
    return {-1, 1, -1};
}

void MouseDevice::onStatusData(const unsigned char *data, int size)
{
    DeviceHardwareInfo *device = m_context ? m_context->device : nullptr;
    if (!device)
        return;
    MouseStatusReport report;
    if (!MouseStatusReport::parse(data, size, isMakerDevice(device->manufacturer, device->uuid), &report)) {
        QLOG_WARN() << "status report too short:" << size << "bytes";
        return;
    }
    setCurrentDpi(report.sensorId, report.dpiCode);
    m_enableOpenUrl = report.openUrl;
    m_enableLight = report.light;

    if (device->serialNumber.load().isEmpty() && m_context->listener) {
        unsigned char answer[PayloadSize] = {};
        const int length = qMin(size, int(PayloadSize));
        std::memcpy(answer, data, size_t(length));
        m_context->listener->readSerialNumber(answer, length);
        emit notifyChange(NT_SerialNumber, QVariant(QString()), QVariant(QString()));
    }

    const ConnectionKind kind = connectionKind(m_context);
    DeiveStatus status;
    status.battery = report.battery;
    status.blueTooth = kind.blueTooth;
    status.usb = kind.usb;
    status.wired = kind.wired;
    {
        QMutexLocker lock(&m_dpiMutex);
        status.dpi = m_currentDpi;
        status.dpiIndex = m_currentDpiIndex;
        status.ic = m_opticalIc;
    }
    status.enableOpenUrl = m_enableOpenUrl;
    status.enableLight = m_enableLight;
    status.received = false;

    DeiveStatus old = device->currentStatus();
    if (device->updateStatus(old, status)) {
        QLOG_TRACE() << QStringLiteral(" 设备(%1)状态变化: 新 %2 , 老 %3")
                            .arg(device->product, status.toText(), old.toText());
        emit notifyChange(NT_DeviceStatus, QVariant::fromValue(old), QVariant::fromValue(status));
    }

    // The changes asked for before the sensor was known, after the report's own status.
    QList<DpiChangePtr> pending;
    {
        QMutexLocker lock(&m_dpiMutex);
        pending.swap(m_pendingDpis);
    }
    sendPendingDpis(pending);
}

void MouseDevice::setCurrentDpi(int sensorId, int code)
{
    const OpticalDpiTable::Match match = OpticalDpiTable::instance().find(sensorId, code);
    bool changed = false;
    {
        QMutexLocker lock(&m_dpiMutex);
        m_opticalIc = static_cast<unsigned char>(sensorId);
        calculateDpis();
        m_dpiKnown = true;
        m_currentDpi = match.dpi;
        changed = match.index != m_currentDpiIndex;
        m_currentDpiIndex = match.index;
        m_currentDpiCode = static_cast<unsigned char>(code);
    }
    if (changed)
        emit currentDpiChanged(match.index, match.dpi);
}

void MouseDevice::calculateDpis()
{
    if (m_dpiListBuilt)
        return;
    QLOG_TRACE() << "MouseDevice::calculateDpis";
    QLOG_TRACE() << QStringLiteral("ic : %1").arg(int(m_opticalIc), 2, 16, QLatin1Char(' '));
    m_dpiList = OpticalDpiTable::instance().dpiTexts(m_opticalIc);
    m_dpiListBuilt = true;
}

int MouseDevice::currentDpi()
{
    QMutexLocker lock(&m_dpiMutex);
    return m_currentDpi;
}

QList<QString> MouseDevice::dpiList()
{
    QMutexLocker lock(&m_dpiMutex);
    return m_dpiList;
}

QByteArray MouseDevice::dpiCommand(int dpi)
{
    unsigned char opticalIc = 0xFF;
    {
        QMutexLocker lock(&m_dpiMutex);
        opticalIc = m_opticalIc;
    }
    const OpticalDpiTable::Step *step = OpticalDpiTable::instance().stepOfDpi(opticalIc, dpi);
    if (step && step->code != 0xFF) {
        const QByteArray command = MouseCommands::dpi(step->code);
        QLOG_DEBUG() << "DPI buff data = 0x" + QString::fromLatin1(command.toHex());
        return command;
    }
    const QString text = QStringLiteral("The optical IC is not in list, please check!") +
                         QStringLiteral(" 光电ic不存在或者无法找到对应的dpi数据");
    QLOG_ERROR() << text;
    return QByteArray();
}

bool MouseDevice::dpiKnown() const
{
    QMutexLocker lock(&m_dpiMutex);
    return m_dpiKnown;
}

void MouseDevice::setStoredDpi(int dpi)
{
    DeviceHardwareInfo *device = m_context ? m_context->device : nullptr;
    if (!device)
        return;
    DeiveStatus old = device->currentStatus();
    DeiveStatus changed = old;
    changed.dpi = dpi;
    device->updateStatus(old, changed);
}

MouseDevice::DpiChange::DpiChange(int dpi, int retryMs) : m_dpi(dpi), m_deadline(retryMs) {}

bool MouseDevice::DpiChange::wait()
{
    QMutexLocker lock(&m_mutex);
    while (m_state == Pending) {
        if (m_deadline.hasExpired()) {
            m_state = Dropped;
            break;
        }
        m_settled.wait(&m_mutex, m_deadline);
    }
    return m_state == Sent;
}

bool MouseDevice::DpiChange::settle(State state)
{
    QMutexLocker lock(&m_mutex);
    if (m_state != Pending)
        return false;
    m_state = state;
    m_settled.wakeAll();
    return true;
}

bool MouseDevice::applyDpi(int dpi)
{
    const QByteArray command = dpiCommand(dpi);
    writeCommand(command);
    setStoredDpi(dpi);
    return !command.isEmpty();
}

MouseDevice::DpiChangePtr MouseDevice::changeDpi(int dpi)
{
    qDebug() << "设置dpi" << dpi;
    auto change = std::make_shared<DpiChange>(dpi, DpiRetryMs);
    bool known = false;
    {
        // Queued in the same locked section in which a status report makes the sensor known.
        QMutexLocker lock(&m_dpiMutex);
        known = m_dpiKnown;
        if (!known) {
            m_pendingDpis.erase(
                std::remove_if(m_pendingDpis.begin(), m_pendingDpis.end(),
                               [](const DpiChangePtr &old) { return old->m_deadline.hasExpired(); }),
                m_pendingDpis.end());
            m_pendingDpis.append(change);
        }
    }
    if (known) {
        change->settle(applyDpi(dpi) ? DpiChange::Sent : DpiChange::Dropped);
        return change;
    }
    if (m_context && m_context->listener)
        m_context->listener->refresh();
    return change;
}

void MouseDevice::sendPendingDpis(QList<DpiChangePtr> pending)
{
    for (const DpiChangePtr &change : pending) {
        // Under the change's lock, so that a waiter past the interval sees it either sent or
        // dropped, never sent after it gave up.
        QMutexLocker lock(&change->m_mutex);
        if (change->m_state != DpiChange::Pending)
            continue;
        if (change->m_deadline.hasExpired())
            change->m_state = DpiChange::Dropped;
        else
            change->m_state = applyDpi(change->m_dpi) ? DpiChange::Sent : DpiChange::Dropped;
        change->m_settled.wakeAll();
    }
}

void MouseDevice::onSettingChanged(const DeiveStatus &wanted, const QString &name)
{
    if (name.contains(QLatin1String("dpi"), Qt::CaseInsensitive))
        setDpi(wanted.dpi);
    else if (name.contains(QLatin1String("openUrl"), Qt::CaseInsensitive))
        setOpenUrl(wanted.enableOpenUrl == 1);
    else if (name.contains(QLatin1String("enablelight"), Qt::CaseInsensitive))
        setLight(wanted.enableLight == 1);
}

DeiveStatus MouseDevice::deviceStatus() const
{
    DeviceHardwareInfo *device = m_context ? m_context->device : nullptr;
    return device ? device->currentStatus() : DeiveStatus();
}
