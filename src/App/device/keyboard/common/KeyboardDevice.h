#pragma once

#include "device/ProductInfo.h"
#include "device/common/DeviceLogicSupport.h"
#include "device/mouse/common/MouseDevice.h"

#include <QJsonArray>
#include <QMap>
#include <QString>

#include <memory>

class KeyboardSetting;

// The device logic of the AI keyboards: the product's function keys (fixed functions, AI web
// pages and the programmable keys M1 to M3) and the fixed voice, AI, translation and M keys.
// Keeps the mouse's keyboard-hook handlers, SDK key mode and AI page actions. Runs on the
// thread that delivers the payloads.
class KeyboardDevice : public MouseDevice
{
    Q_OBJECT
public:
    explicit KeyboardDevice(DeviceContext *context);
    ~KeyboardDevice() override;

    bool fillRecordProduct(int kind, AudioRecordVO *record) override;
    // The hidden window of the "searchClick" page, made once per device. GUI thread.
    void preloadPage() override;
    BaseSetting *createSetting() override;
    // Every path returns false.
    bool resolveKey(const DeviceKeyEvent &event) override;
    void onStatusData(const unsigned char *data, int size) override;

    // Copies the product's function-key entries by key value (a later entry replaces an earlier
    // one with the same value) and remembers the product they came from.
    void initKeyFunctions();
    // The entry bound to the key value, or null; valid until the entries are rebuilt.
    const KeyboardFunction *keyFunction(int value);
    // The function value of a function name, -1 for a name not in the table.
    int functionTypeOf(const QString &name) const;
    // The function values the M keys can take, as decimal texts in name order.
    QJsonArray keyboardFunctionsJson() const;
    // The preloaded window of the action key, or null.
    QWidget *preloadedWindow(const QString &actionKey) const override;

private:
    KeyboardSetting *keyboardSetting();
    void request(int type, int flags, const QString &message);
    void setKeyboardUrl(const QString &address);
    // True when the entry's code had a meaning (a request was made or the M key is unset).
    bool resolveFunctionKey(const KeyboardFunction &entry);
    void resolveMKey(int number, const KeyboardFunction &entry);
    void resolveFixedKey(const DeviceKeyEvent &event);
    void startChat();

    QMap<int, KeyboardFunction> m_keyFunctions;
    ProductInfoPtr m_keyFunctionsProduct;
    QMap<QString, int> m_codeFunctions;
    QMap<QString, int> m_functionTypes;
    QMap<QString, QString> m_aiPages;
    std::unique_ptr<KeyboardSetting> m_defaults;
    DeviceLogicSupport::PreloadedPages m_pages;
};
