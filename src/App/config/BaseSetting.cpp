#include "config/BaseSetting.h"

#include "config/InstallationDefaults.h"

#include <QMutexLocker>

namespace BaseSettingTable {

struct Table
{
    MetaClass meta{QStringLiteral("BaseSetting")};
    std::vector<const Meta_Field *> order;

    template <class T> void add(T BaseSetting::*member, const char *name)
    {
        order.push_back(&meta.add(member, name));
    }

    Table()
    {
        add(&BaseSetting::key, "key");
        add(&BaseSetting::deviceName, "deviceName");
        add(&BaseSetting::serialNumber, "serialNumber");
        add(&BaseSetting::record_enableMicTray, "record_enableMicTray");
        add(&BaseSetting::asr_languageAndAccent, "asr_languageAndAccent");
        add(&BaseSetting::asr_typingOutputMode, "asr_typingOutputMode");
        add(&BaseSetting::asr_enablePtt, "asr_enablePtt");
        add(&BaseSetting::asr_enableWpgs, "asr_enableWpgs");
        add(&BaseSetting::snapshot_ocrLanguage, "snapshot_ocrLanguage");
        add(&BaseSetting::snapshot_tranFromLanguage, "snapshot_tranFromLanguage");
        add(&BaseSetting::snapshot_tranToLanguage, "snapshot_tranToLanguage");
        add(&BaseSetting::snapshot_shortcut, "snapshot_shortcut");
        add(&BaseSetting::getword_enable, "getword_enable");
        add(&BaseSetting::getword_tranFromLanguage, "getword_tranFromLanguage");
        add(&BaseSetting::getword_tranToLanguage, "getword_tranToLanguage");
        add(&BaseSetting::translation_fromLanguage, "translation_fromLanguage");
        add(&BaseSetting::translation_toLanguage, "translation_toLanguage");
        add(&BaseSetting::translation_dialogMode, "translation_dialogMode");
        add(&BaseSetting::translation_fontSize, "translation_fontSize");
        add(&BaseSetting::mKey_functions, "mKey_functions");
        add(&BaseSetting::mKey_functionIndex, "mKey_functionIndex");
        add(&BaseSetting::mKey_function, "mKey_function");
        add(&BaseSetting::search_engine, "search_engine");
        add(&BaseSetting::shortcut_typing, "shortcut_typing");
        add(&BaseSetting::shortcut_translation, "shortcut_translation");
        add(&BaseSetting::shortcut_search, "shortcut_search");
        add(&BaseSetting::isWin11, "isWin11");
        add(&BaseSetting::mKeyLong_function, "mKeyLong_function");
        add(&BaseSetting::mKeyShort_function, "mKeyShort_function");
        add(&BaseSetting::chat_enable, "chat_enable");
        add(&BaseSetting::double_subtitle_ui_identify_disable, "double_subtitle_ui_identify_disable");
        add(&BaseSetting::double_subtitle_ui_disable, "double_subtitle_ui_disable");
        add(&BaseSetting::double_subtitle_ui_trans_disable, "double_subtitle_ui_trans_disable");
        add(&BaseSetting::double_subtitle_ui_fontSize, "double_subtitle_ui_fontSize");
        add(&BaseSetting::double_subtitle_ui_speaker_fontColor, "double_subtitle_ui_speaker_fontColor");
        add(&BaseSetting::double_subtitle_ui_record_fontColor, "double_subtitle_ui_record_fontColor");
        add(&BaseSetting::double_subtitle_ui_bakColor, "double_subtitle_ui_bakColor");
        add(&BaseSetting::double_subtitle_identifyLanguage, "double_subtitle_identifyLanguage");
        add(&BaseSetting::double_subtitle_transLanguage, "double_subtitle_transLanguage");
        add(&BaseSetting::audio_input_device, "audio_input_device");
    }
};

const Table &table()
{
    static const Table t;
    return t;
}

// The part at `index` of language[,accent[,extra]], or the empty text.
QString languagePart(const QString &text, int index)
{
    if (!text.contains(QLatin1Char(',')))
        return index == 0 ? text : QString();
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return index < parts.size() ? parts.at(index) : QString();
}

} // namespace BaseSettingTable

const MetaClass &BaseSetting::staticMetaClass()
{
    return BaseSettingTable::table().meta;
}

const std::vector<const Meta_Field *> &BaseSetting::commonFields()
{
    return BaseSettingTable::table().order;
}

BaseSetting::BaseSetting() : search_engine(InstallationDefaults::searchAddress()) {}

BaseSetting::BaseSetting(const QJsonObject &json) : BaseSetting()
{
    NotifyData::fromJson(json);
}

void BaseSetting::fromJson(const QJsonObject &json)
{
    QMutexLocker locker(&lock());
    NotifyData::fromJson(json);
}

void BaseSetting::setText(const QString &name, const QString &text)
{
    QMutexLocker locker(&lock());
    NotifyData::setText(name, text);
}

void BaseSetting::setValue(const QString &name, const QVariant &value)
{
    QMutexLocker locker(&lock());
    NotifyData::setValue(name, value);
}

QVariant BaseSetting::read(const QString &name) const
{
    QMutexLocker locker(&lock());
    return value(name);
}

QByteArray BaseSetting::toFileJson() const
{
    QMutexLocker locker(&lock());
    return toJson(true);
}

QString BaseSetting::dumpLine(const QString &label, const QVariant &value)
{
    return label + QStringLiteral(": ") + value.toString() + QLatin1Char('\n');
}

QString BaseSetting::dumpLine(const Meta_Field *field) const
{
    return dumpLine(field->name(), field->toVariant(this));
}

QString BaseSetting::toString() const
{
    QMutexLocker locker(&lock());
    QString text;
    for (const Meta_Field *field : commonFields())
        text += dumpLine(field);
    return text;
}

QString BaseSetting::asrLanguage() const
{
    return BaseSettingTable::languagePart(asr_languageAndAccent, 0);
}

QString BaseSetting::asrAccent() const
{
    return BaseSettingTable::languagePart(asr_languageAndAccent, 1);
}

QString BaseSetting::asrLanguageExtra() const
{
    return BaseSettingTable::languagePart(asr_languageAndAccent, 2);
}
