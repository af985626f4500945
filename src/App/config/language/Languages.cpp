#include "config/language/Languages.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Engines.h"
#include "config/language/BuiltInLanguageTable.h"

#include <QHash>

#include <algorithm>

namespace LanguagesCatalogue {

bool lessByAreaCategoryIndex(const LanguageSetting *a, const LanguageSetting *b)
{
    if (a->area != b->area)
        return a->area < b->area;
    if (a->category != b->category)
        return a->category < b->category;
    return a->index < b->index;
}

bool lessByTypeAndId(const Languages::LanguageParam *a, const Languages::LanguageParam *b)
{
    if (a->engineType != b->engineType)
        return a->engineType < b->engineType;
    return a->id < b->id;
}

// Appends names and values, then numbers every name that occurs more than once
// among the appended ones: "英语", "英语" become "英语1", "英语2".
template <typename Item, typename ParamOf>
void toDisplayLists(const QVector<Item *> &items, QStringList &names, QVariantList &values, ParamOf paramOf)
{
    QHash<QString, int> occurrences;
    for (const Item *item : items) {
        const Languages::LanguageParam *param = item ? paramOf(item) : nullptr;
        if (!param)
            continue;
        names.append(param->displayName);
        values.append(param->languageAndAccent());
        ++occurrences[param->displayName];
    }
    QHash<QString, int> numbers;
    for (QString &name : names) {
        if (occurrences.value(name) > 1) {
            const QString original = name;
            name = QStringLiteral("%1%2").arg(original).arg(++numbers[original]);
        }
    }
}

} // namespace LanguagesCatalogue

QString Languages::LanguageParam::paramText() const
{
    return engineName.isEmpty() ? uiName : uiName + QLatin1Char(',') + engineName;
}

QString Languages::LanguageParam::languageAndAccent() const
{
    return accent.isEmpty() ? language : language + QLatin1Char(',') + accent;
}

Languages *Languages::get()
{
    static Languages instance;
    return &instance;
}

Languages::Languages(QObject *parent) : QObject(parent)
{
    loadBuiltInLanguages();
}

Languages::~Languages() = default;

QString Languages::indexKey(int value, const QString &text)
{
    return QString::number(value) + QLatin1Char('-') + text;
}

void Languages::addLanguageWithAccent(int engineType, const QString &uiName, const QString &engineName,
                                      const QString &language, const QString &accent,
                                      const QString &displayName, int urlIndex)
{
    QWriteLocker lock(&m_lock);
    auto row = std::make_unique<LanguageParam>();
    row->language = language.trimmed();
    row->accent = accent.trimmed();
    row->uiName = uiName.trimmed();
    row->engineName = engineName.trimmed();
    row->id = ++counter;
    row->urlIndex = urlIndex;
    row->displayName = displayName;
    row->engineType = engineType;

    LanguageParam *param = row.get();
    m_rows.push_back(std::move(row));
    paramsByText.insert(indexKey(engineType, param->paramText()), param);
    paramsByLanguage.insert(indexKey(engineType, param->languageAndAccent()), param);
}

void Languages::addLanguage(int engineType, const QString &paramText, const QString &language,
                            const QString &displayName, int urlIndex)
{
    QWriteLocker lock(&m_lock);
    const QStringList parts = paramText.trimmed().split(QLatin1Char(','));
    addLanguageWithAccent(engineType, parts.value(0), parts.value(1), language, QString(), displayName,
                          urlIndex);
}

void Languages::loadBuiltInLanguages()
{
    QWriteLocker lock(&m_lock);
    using namespace BuiltInLanguageTable;
    counter = 0;
    for (int g = 0; g < groupCount; ++g) {
        const Group &group = groups[g];
        if (group.resetCounter)
            counter = 0;
        for (int r = 0; r < group.count; ++r) {
            const Row &row = group.rows[r];
            const QString paramText = QString::fromUtf8(row.paramText);
            const QString code = QString::fromUtf8(row.code);
            const int comma = code.indexOf(QLatin1Char(','));
            const QString language = comma < 0 ? code : code.left(comma);
            const QString uiName = paramText.section(QLatin1Char(','), 0, 0).trimmed();

            QString displayName;
            if (row.classTranslation) {
                displayName = tr(row.uiDefault);
            } else {
                const QString key =
                    row.uiKey ? QString::fromUtf8(row.uiKey) : QStringLiteral("i18n_") + language.trimmed();
                const QString fallback = row.uiDefault ? QString::fromUtf8(row.uiDefault) : uiName;
                displayName = LangHelper::getUIString(key, fallback);
            }

            if (comma < 0) {
                addLanguage(group.engineType, paramText, code, displayName, row.urlIndex);
            } else {
                const int split = paramText.indexOf(QLatin1Char(','));
                addLanguageWithAccent(group.engineType, split < 0 ? paramText : paramText.left(split),
                                      split < 0 ? QString() : paramText.mid(split + 1), language,
                                      code.mid(comma + 1), displayName, row.urlIndex);
            }
        }
    }
}

void Languages::clearRows()
{
    QWriteLocker lock(&m_lock);
    paramsByText.clear();
    paramsByLanguage.clear();
    m_rows.clear();
}

void Languages::rebuildTable()
{
    QWriteLocker lock(&m_lock);
    // Each entry keeps its row's identity (engine type and parameter text) and is
    // pointed at the row of the same identity in the new table.
    std::vector<std::pair<LanguageSetting *, QString>> moved;
    moved.reserve(m_settings.size());
    for (const auto &setting : m_settings)
        moved.emplace_back(setting.get(), indexKey(setting->param->engineType, setting->param->paramText()));

    clearRows();
    counter = 0;
    loadBuiltInLanguages();

    for (auto &entry : moved)
        entry.first->param = paramsByText.value(entry.second);

    // A row that the new table lacks takes its entries with it.
    for (auto it = m_settings.begin(); it != m_settings.end();) {
        LanguageSetting *setting = it->get();
        if (setting->param) {
            ++it;
            continue;
        }
        for (auto *index : {&settingsByLanguage, &settingsByText}) {
            for (auto k = index->begin(); k != index->end();)
                k = k.value() == setting ? index->erase(k) : std::next(k);
        }
        it = m_settings.erase(it);
    }
}

void Languages::addLanguageSetting(const QString &language, const QString &categoryName, int area,
                                   const QString &engineSetting)
{
    QWriteLocker lock(&m_lock);
    if (language.isEmpty() || categoryName.isEmpty() || engineSetting.isEmpty())
        return;

    const int category = Engines::engineCategoryFromString(categoryName);
    const int index = counter++;

    // An entry of an unknown category could never be looked up: it gets no engine.
    EngineConfig *engine = category < 0 ? nullptr : Engines::get()->getEngine(category, engineSetting);
    if (!engine) {
        QLOG_WARN() << "Engine is not found: language -" << language << ", category - " << categoryName
                    << ", engineSetting - " << engineSetting;
        return;
    }

    const QString paramKey = indexKey(engine->type, language.trimmed());
    LanguageParam *param = paramsByText.value(paramKey);
    if (!param) {
        QLOG_WARN() << "Language param is not found: language -" << language << ", category - "
                    << categoryName << ", engineSetting - " << engineSetting << ",engine - " << engine->desc
                    << ", paramkey" << paramKey;
        return;
    }

    auto setting = std::make_unique<LanguageSetting>();
    setting->area = area;
    setting->category = category;
    setting->index = index;
    setting->param = param;
    setting->engine = engine;
    LanguageSetting *entry = setting.get();
    m_settings.push_back(std::move(setting));
    settingsByLanguage.insert(indexKey(category, param->languageAndAccent()), entry);
    settingsByText.insert(indexKey(category, param->paramText()), entry);
}

LanguageSetting *Languages::findLanguageSetting(int category, const QString &languageAndAccent) const
{
    QReadLocker lock(&m_lock);
    if (LanguageSetting *setting = settingsByLanguage.value(indexKey(category, languageAndAccent)))
        return setting;

    const int comma = languageAndAccent.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return nullptr;
    const QString key = indexKey(category, languageAndAccent.left(comma));
    QLOG_DEBUG() << "Key" << key;
    return settingsByLanguage.value(key);
}

QVector<LanguageSetting *> Languages::settingsOfCategory(int category) const
{
    QReadLocker lock(&m_lock);
    QVector<LanguageSetting *> result;
    for (LanguageSetting *setting : settingsByLanguage) {
        if (setting->category == category)
            result.append(setting);
    }
    std::stable_sort(result.begin(), result.end(), LanguagesCatalogue::lessByAreaCategoryIndex);
    return result;
}

QVector<Languages::LanguageParam *> Languages::languageParamsOfType(int engineType,
                                                                    const QStringList &keys) const
{
    QReadLocker lock(&m_lock);
    QVector<LanguageParam *> result;
    if (keys.isEmpty()) {
        for (LanguageParam *param : paramsByText) {
            if (param->engineType == engineType)
                result.append(param);
        }
    } else {
        for (const QString &key : keys) {
            if (LanguageParam *param = paramsByText.value(key))
                result.append(param);
        }
    }
    std::stable_sort(result.begin(), result.end(), LanguagesCatalogue::lessByTypeAndId);
    return result;
}

Languages::LanguageParam *Languages::paramByKey(const QString &key) const
{
    QReadLocker lock(&m_lock);
    return paramsByText.value(key);
}

QMap<QString, Languages::LanguageParam *> Languages::paramsByParamText() const
{
    QReadLocker lock(&m_lock);
    return paramsByText;
}

QMap<QString, LanguageSetting *> Languages::settingsByParamText() const
{
    QReadLocker lock(&m_lock);
    return settingsByText;
}

Languages::LanguageParam *Languages::switchLanguageParam(int fromType, const QString &languageAndAccent,
                                                         int toType) const
{
    QReadLocker lock(&m_lock);
    const LanguageParam *from = paramsByLanguage.value(indexKey(fromType, languageAndAccent));
    if (!from) {
        QLOG_WARN() << "The language param is not found:" << languageAndAccent;
        return nullptr;
    }
    LanguageParam *to = paramsByText.value(indexKey(toType, from->paramText()));
    if (!to && !from->engineName.isEmpty())
        to = paramsByText.value(indexKey(toType, from->uiName));

    const auto fromName = static_cast<Engines::EngineType>(fromType);
    const auto toName = static_cast<Engines::EngineType>(toType);
    if (to) {
        QLOG_DEBUG() << "Language param is switched from [" << fromName << "] to [" << toName
                     << "]: " << languageAndAccent << " to " << to->languageAndAccent();
    } else {
        QLOG_WARN() << "No matched language param between [" << fromName << "] and [" << toName
                    << "]: " << languageAndAccent;
    }
    return to;
}

LanguageSetting *Languages::switchLanguageInSection(int fromCategory, const QString &languageAndAccent,
                                                    int toCategory) const
{
    QReadLocker lock(&m_lock);
    const LanguageSetting *from = settingsByLanguage.value(indexKey(fromCategory, languageAndAccent));
    if (!from) {
        QLOG_WARN() << "The language section is not found:" << languageAndAccent;
        return nullptr;
    }
    LanguageSetting *to = settingsByText.value(indexKey(toCategory, from->param->paramText()));
    if (!to && !from->param->engineName.isEmpty())
        to = settingsByText.value(indexKey(toCategory, from->param->uiName));

    const QString fromName = Engines::engineCategoryToString(fromCategory);
    const QString toName = Engines::engineCategoryToString(toCategory);
    if (to) {
        QLOG_DEBUG() << "Language param is switched from [" << qUtf8Printable(fromName) << "] to ["
                     << qUtf8Printable(toName) << "]: " << languageAndAccent << " to "
                     << to->param->languageAndAccent();
    } else {
        QLOG_WARN() << "No matched language param between [" << qUtf8Printable(fromName) << "] and ["
                    << qUtf8Printable(toName) << "]: " << languageAndAccent;
    }
    return to;
}

void Languages::paramsToDisplayLists(const QVector<LanguageParam *> &params, QStringList &names,
                                     QVariantList &values)
{
    LanguagesCatalogue::toDisplayLists(params, names, values, [](const LanguageParam *p) { return p; });
}

void Languages::settingsToDisplayLists(const QVector<LanguageSetting *> &settings, QStringList &names,
                                       QVariantList &values)
{
    LanguagesCatalogue::toDisplayLists(settings, names, values,
                                       [](const LanguageSetting *s) { return s->param; });
}

QString Languages::toLocaleName(const QString &code)
{
    static const QMap<QByteArray, QString> localeNameMap = {
        {"zh", QStringLiteral("zh-CN")}, {"cht", QStringLiteral("zh-TW")}, {"en", QStringLiteral("en-US")},
        {"jp", QStringLiteral("ja")},    {"kor", QStringLiteral("ko")},    {"tr", QStringLiteral("tr")},
        {"de", QStringLiteral("de")},    {"th", QStringLiteral("th")},     {"spa", QStringLiteral("es")},
        {"id", QStringLiteral("id")},    {"he", QStringLiteral("he")},     {"vie", QStringLiteral("vi")},
    };
    return localeNameMap.value(code.toUtf8(), QStringLiteral("en-US"));
}
