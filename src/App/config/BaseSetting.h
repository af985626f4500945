#pragma once

#include "orm/data/NotifyData.h"

#include <QRecursiveMutex>

#include <vector>

// The settings of one device: a reflected record whose member names are the keys of the
// device's settings file and the names the pages, device logic and functions use.
//
// Class tree: BaseSetting <- MouseSetting <- KeyboardSetting; BaseSetting <- PointerSetting <-
// PodMouseSetting. Each class has its own field table; every table repeats the 40 common
// fields. Every settings object answers className() "DataCore".
//
// Locking: a setting may change on one thread while another reads it. Changes by name and
// loading take the object's lock (listeners run under it); code that reads members on a thread
// other than the one that changes them holds lock() or uses read().
class BaseSetting : public NotifyData
{
    KELVARIN_RECORD(BaseSetting)
public:
    BaseSetting();
    // The defaults, then the members of the "BaseSetting" table that the object holds.
    explicit BaseSetting(const QJsonObject &json);
    // Copies the members; the copy starts built, without listeners and with a lock of its own.
    BaseSetting(const BaseSetting &other) = default;
    BaseSetting &operator=(const BaseSetting &other) = default;

    void fromJson(const QJsonObject &json) override;
    void setText(const QString &name, const QString &text) override;
    void setValue(const QString &name, const QVariant &value) override;

    // One "name: value" line per common field in the table's registration order.
    virtual QString toString() const;
    // 3 here; 1 for mice, keyboards and the pod mouse, 0 for pointers.
    virtual int settingType() const { return 3; }

    // The parts of asr_languageAndAccent: language[,accent[,extra]].
    QString asrLanguage() const;
    QString asrAccent() const;
    QString asrLanguageExtra() const;

    QRecursiveMutex &lock() const { return m_lock.mutex; }
    // value(name) under the lock.
    QVariant read(const QString &name) const;
    // The record JSON under the lock (what the settings file holds).
    QByteArray toFileJson() const;

    // The 40 common descriptors in registration order (the dump order).
    static const std::vector<const Meta_Field *> &commonFields();

    QString key;
    QString deviceName = QStringLiteral("unknown");
    QString serialNumber = QStringLiteral("sn");
    QString mKey_functions;
    int mKey_functionIndex = -1;
    int mKey_function = -1;
    QString asr_languageAndAccent = QStringLiteral("main");
    int asr_typingOutputMode = 0;
    bool asr_enablePtt = true;
    bool asr_enableWpgs = true;
    bool getword_enable = false;
    QString getword_tranFromLanguage = QStringLiteral("auto");
    QString getword_tranToLanguage = QStringLiteral("en");
    QString snapshot_ocrLanguage = QStringLiteral("auto");
    QString snapshot_tranFromLanguage = QStringLiteral("auto");
    QString snapshot_tranToLanguage = QStringLiteral("en");
    QString snapshot_shortcut = QStringLiteral("Ctrl+Q");
    QString translation_fromLanguage = QStringLiteral("auto");
    QString translation_toLanguage = QStringLiteral("en");
    bool translation_dialogMode = false;
    int translation_fontSize = 9;
    bool record_enableMicTray = true;
    QString search_engine;
    int slider_value = 0; // reflected by the mouse and keyboard tables only
    QString shortcut_typing = QStringLiteral("F2");
    QString shortcut_translation = QStringLiteral("F12");
    QString shortcut_search = QStringLiteral("F11");
    bool isWin11 = false;
    int mKeyLong_function = -1;
    int mKeyShort_function = -1;
    bool chat_enable = false;
    bool double_subtitle_ui_identify_disable = false;
    bool double_subtitle_ui_disable = false;
    bool double_subtitle_ui_trans_disable = false;
    int double_subtitle_ui_fontSize = 18;
    QString double_subtitle_ui_speaker_fontColor = QStringLiteral("#EF9612");
    QString double_subtitle_ui_record_fontColor = QStringLiteral("#FFFFFF");
    QString double_subtitle_ui_bakColor = QStringLiteral("#000000");
    QString double_subtitle_identifyLanguage = QStringLiteral("auto");
    QString double_subtitle_transLanguage = QStringLiteral("en");
    QString audio_input_device;

protected:
    // "name: value\n" for a field of this object.
    QString dumpLine(const Meta_Field *field) const;
    static QString dumpLine(const QString &label, const QVariant &value);

private:
    // A lock that is never copied: every object has its own.
    struct OwnLock
    {
        OwnLock() = default;
        OwnLock(const OwnLock &) {}
        OwnLock &operator=(const OwnLock &) { return *this; }
        mutable QRecursiveMutex mutex;
    };
    OwnLock m_lock;
};
