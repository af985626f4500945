#include "device/keyboard/common/KeyboardDevice.h"

#include "QsLog.h"
#include "config/KeyboardInstallationDefaults.h"
#include "config/KeyboardSetting.h"
#include "device/DeviceContext.h"
#include "orm/data/AudioRecordVO.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace KeyboardDeviceImpl {

// The number of an M-key code ("M1" to "M3", exact), 0 for any other code.
int mKeyNumber(const QString &code)
{
    if (code == QLatin1String("M1"))
        return 1;
    if (code == QLatin1String("M2"))
        return 2;
    if (code == QLatin1String("M3"))
        return 3;
    return 0;
}

} // namespace KeyboardDeviceImpl

using namespace KeyboardDeviceImpl;

KeyboardDevice::KeyboardDevice(DeviceContext *context) : MouseDevice(context)
{
    m_codeFunctions.insert(QStringLiteral("自定义url"), KA_KeyboardPageNavigation);
    m_codeFunctions.insert(QStringLiteral("截屏翻译"), KA_SnapshotTranslation);

    m_functionTypes.insert(QStringLiteral("KA_SnapshotTranslation"), KA_SnapshotTranslation);
    m_functionTypes.insert(QStringLiteral("KA_Key_Enter"), KA_Key_Enter);
    m_functionTypes.insert(QStringLiteral("KA_Key_Back"), KA_Key_Back);
    m_functionTypes.insert(QStringLiteral("KA_Search_Baidu"), KA_Search_Baidu);
    m_functionTypes.insert(QStringLiteral("KA_Key_BackToHome"), KA_Key_BackToHome);
    m_functionTypes.insert(QStringLiteral("KA_Key_SwitchApp"), KA_Key_SwitchApp);
    m_functionTypes.insert(QStringLiteral("KA_OpenAiPage"), KA_OpenAiPage);
    m_functionTypes.insert(QStringLiteral("KA_OpenUrl"), KA_OpenUrl);
    m_functionTypes.insert(QStringLiteral("KA_ShortCut"), KA_ShortCut);

    for (const auto &page : InstallationDefaults::keyboardAiPages())
        m_aiPages.insert(page.first, page.second);
}

KeyboardDevice::~KeyboardDevice()
{
    m_pages.clear();
}

bool KeyboardDevice::fillRecordProduct(int kind, AudioRecordVO *record)
{
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("键盘");
    return true;
}

void KeyboardDevice::preloadPage()
{
    m_pages.preloadSearchPage(m_context, DeviceLogicSupport::preloadSize());
}

QWidget *KeyboardDevice::preloadedWindow(const QString &actionKey) const
{
    return m_pages.window(actionKey);
}

BaseSetting *KeyboardDevice::createSetting()
{
    auto *setting = new KeyboardSetting();
    setting->mKey_function = KA_Typing;

    applySystemOutputMode(setting);

    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    if (!product)
        return setting;
    QLOG_DEBUG() << "context->productInfo->keyboard " << product->keyboard.size();
    for (const KeyboardFunction &item : qAsConst(product->keyboard)) {
        QLOG_DEBUG() << "item.keyboardCode =" << item.keyboardCode;
        const int number = mKeyNumber(item.keyboardCode);
        if (number == 0)
            continue;
        const int function = functionTypeOf(item.keyboardUrlParam);
        setting->setValue(QStringLiteral("m%1keyBoard_function").arg(number), function);
        QLOG_DEBUG() << item.keyboardCode << function;
    }
    QLOG_DEBUG() << "userSetting :" << product->userSetting;
    for (auto it = product->userSetting.constBegin(); it != product->userSetting.constEnd(); ++it)
        setting->setValue(it.key(), it.value().toVariant());
    return setting;
}

KeyboardSetting *KeyboardDevice::keyboardSetting()
{
    return DeviceLogicSupport::settingOf<KeyboardSetting>(m_context, m_defaults, "KeyboardSetting", [this] {
        return static_cast<KeyboardSetting *>(KeyboardDevice::createSetting());
    });
}

void KeyboardDevice::initKeyFunctions()
{
    m_keyFunctions.clear();
    m_keyFunctionsProduct = m_context ? m_context->productInfo() : nullptr;
    if (!m_keyFunctionsProduct)
        return;
    for (const KeyboardFunction &entry : qAsConst(m_keyFunctionsProduct->keyboard)) {
        QLOG_DEBUG() << "KeyboardDevice init : "
                     << QString::fromUtf8(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
        m_keyFunctions.insert(entry.keyboardValue, entry);
    }
}

const KeyboardFunction *KeyboardDevice::keyFunction(int value)
{
    auto it = m_keyFunctions.constFind(value);
    if (it == m_keyFunctions.constEnd())
        return nullptr;
    QLOG_DEBUG() << "select : " << it->keyboardName;
    return &it.value();
}

int KeyboardDevice::functionTypeOf(const QString &name) const
{
    return m_functionTypes.value(name, -1);
}

QJsonArray KeyboardDevice::keyboardFunctionsJson() const
{
    QJsonArray list;
    for (auto it = m_functionTypes.constBegin(); it != m_functionTypes.constEnd(); ++it) {
        if (it.value() == KA_OpenUrl || it.value() == KA_ShortCut)
            continue;
        list.append(QString::number(it.value()));
    }
    return list;
}

void KeyboardDevice::request(int type, int flags, const QString &message)
{
    emitInvokeFunction(static_cast<KelvarinActionType>(type), KelvarinFunctionFlags(QFlag(flags)), message);
}

void KeyboardDevice::setKeyboardUrl(const QString &address)
{
    keyboardSetting()->setValue(QStringLiteral("keyboard_url"), address);
}

bool KeyboardDevice::resolveKey(const DeviceKeyEvent &event)
{
    try {
        // The entries follow the context's product: a catalogue update may replace it.
        const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
        if (m_keyFunctions.isEmpty() || product != m_keyFunctionsProduct)
            initKeyFunctions();
        QLOG_DEBUG() << "KeyboardDevice resolveKey value = " +
                            QStringLiteral("%1").arg(event.key, 2, 16, QLatin1Char('0')) +
                            QStringLiteral(", click count = ") + QString::number(event.clickCount);
        if (const KeyboardFunction *entry = keyFunction(event.key)) {
            const KeyboardFunction copy = *entry;
            if (resolveFunctionKey(copy))
                return false;
        }
        resolveFixedKey(event);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return false;
}

bool KeyboardDevice::resolveFunctionKey(const KeyboardFunction &entry)
{
    const QString &code = entry.keyboardCode;
    auto fixed = m_codeFunctions.constFind(code);
    if (fixed != m_codeFunctions.constEnd()) {
        if (fixed.value() == KA_KeyboardPageNavigation)
            setKeyboardUrl(entry.keyboardUrl);
        request(fixed.value(), KF_Stop, QStringLiteral("Start"));
        return true;
    }
    auto page = m_aiPages.constFind(code);
    if (page != m_aiPages.constEnd()) {
        setKeyboardUrl(page.value());
        request(KA_KeyboardPageNavigation, KF_Stop, QStringLiteral("Start"));
        return true;
    }
    const int number = mKeyNumber(code);
    if (number == 0)
        return false;
    resolveMKey(number, entry);
    return true;
}

void KeyboardDevice::resolveMKey(int number, const KeyboardFunction &entry)
{
    KeyboardSetting *setting = keyboardSetting();
    const int index = number - 1;
    int function = -1;
    {
        QMutexLocker lock(&setting->lock());
        function = *setting->mKeyRefs.function[index];
    }
    if (function == -1)
        return;
    if (function == KA_OpenUrl) {
        setKeyboardUrl(entry.keyboardUrl);
        {
            QMutexLocker lock(&setting->lock());
            setting->mKey_url = *setting->mKeyRefs.url[index];
        }
        request(KA_OpenUrl, KF_Stop, QStringLiteral("Start"));
        return;
    }
    if (function == KA_ShortCut) {
        {
            QMutexLocker lock(&setting->lock());
            setting->mKey_shortcut_key = *setting->mKeyRefs.shortcutKey[index];
            setting->mKey_shortcut_modifiers = *setting->mKeyRefs.shortcutModifiers[index];
            setting->mKey_shortcut_Str = *setting->mKeyRefs.shortcutStr[index];
        }
        request(KA_ShortCut, KF_Stop, QStringLiteral("Start"));
        return;
    }
    request(function, KF_Stop, QStringLiteral("Start"));
}

void KeyboardDevice::resolveFixedKey(const DeviceKeyEvent &event)
{
    // 23 is the AI voice, run here instead of a request.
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
    const auto mLong = [this] {
        const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
        return product && product->mKeyShortClick ? mKeyPressFunction(false) : mKeyFunction();
    };
    const auto shortFunction = [this](int function, const char *message) {
        if (function == KA_OpenAiPage)
            openAiPage();
        else
            request(function, KF_Stop, QString::fromLatin1(message));
    };

    switch (event.key) {
    case 0x41:
        shortFunction(aiKeyFunction(true), "M Start");
        return;
    case 0x42:
        shortFunction(trKeyFunction(true), "M Start");
        return;
    case 0x43:
        shortFunction(mKeyPressFunction(true), "M Stop");
        return;
    default:
        break;
    }
    if (event.clickCount != 1)
        return;

    switch (event.key) {
    case 0x21:
        longFunction(voiceKeyFunction(false), true, QStringLiteral("Start Typing"));
        break;
    case 0x22:
        longFunction(voiceKeyFunction(false), false, QStringLiteral("Stop Typing"));
        break;
    case 0x23:
        longFunction(aiKeyFunction(false), true, QStringLiteral("Start AI Typing"));
        break;
    case 0x24:
        longFunction(aiKeyFunction(false), false, QStringLiteral("Stop AI Typing"));
        break;
    case 0x25:
        longFunction(trKeyFunction(false), true, QStringLiteral("Start Translation Typing"));
        break;
    case 0x26:
        longFunction(trKeyFunction(false), false, QStringLiteral("Stop Translation Typing"));
        break;
    case 0x27: {
        const int function = mLong();
        if (function != KA_AiVoice)
            QLOG_DEBUG() << "start M functionType : " << function;
        longFunction(function, true, QStringLiteral("M Start"));
        break;
    }
    case 0x28: {
        const int function = mLong();
        if (function != KA_AiVoice)
            QLOG_DEBUG() << "stop M functionType : " << function;
        longFunction(function, false, QStringLiteral("M Stop"));
        break;
    }
    case 0x31: {
        const int function = voiceKeyFunction(true);
        if (function == KA_Chat)
            startChat();
        else if (function % 1000 == KA_Typing)
            request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
        break;
    }
    case 0x32: {
        const int function = voiceKeyFunction(true);
        if (function == KA_Chat) {
            QLOG_DEBUG() << "stop chating";
            request(KA_Chat, KF_Stop, QStringLiteral("Stop Chating"));
        } else if (function % 1000 == KA_Typing) {
            request(KA_Typing, KF_Stop, QStringLiteral("Stop Typing"));
        }
        break;
    }
    default:
        break;
    }
}

void KeyboardDevice::startChat()
{
    int flags = 0x11;
    {
        KeyboardSetting *setting = keyboardSetting();
        QMutexLocker lock(&setting->lock());
        if (!setting->double_subtitle_ui_disable)
            flags |= 0x40;
        if (!setting->double_subtitle_ui_trans_disable)
            flags |= 0x20;
    }
    QLOG_DEBUG() << "start chating"
                 << ", flags -  " << QStringLiteral("%1").arg(flags, 10, 2, QLatin1Char(' '));
    request(KA_Chat, flags, QStringLiteral("Start Chating"));
}

void KeyboardDevice::onStatusData(const unsigned char *data, int size)
{
    DeviceLogicSupport::updateBatteryStatus(this, m_context, data, size);
}
