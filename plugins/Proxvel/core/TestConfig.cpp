#include "TestConfig.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TestConfig *TestConfig::instance()
{
    static TestConfig *const config = new TestConfig();
    return config;
}

void TestConfig::setEngineConfig(const QString &json)
{
    const int before = m_engines.size();
    if (!readEngineConfig(json, &m_engines, &m_languages)) {
        QLOG_WARN() << "Engine test entries not read: not a JSON array," << json.size() << "characters";
        return;
    }
    // Entries carry credentials: desc and type only.
    for (int i = before; i < m_engines.size(); ++i)
        QLOG_DEBUG().noquote() << "Engine test entry:" << m_engines.at(i).desc << "type"
                               << m_engines.at(i).type;
}

bool TestConfig::readEngineConfig(const QString &json, QVector<EngineEntry> *engines,
                                  QVector<LanguageEntry> *languages)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isArray())
        return false;
    const QJsonArray elements = document.array();
    for (const QJsonValue &element : elements) {
        const QJsonObject object = element.toObject();
        EngineEntry entry;
        entry.url = object.value(QLatin1String("url")).toString();
        entry.appId = object.value(QLatin1String("appId")).toString();
        entry.appKey = object.value(QLatin1String("appKey")).toString();
        entry.appSecret = object.value(QLatin1String("appSecret")).toString();
        entry.desc = object.value(QLatin1String("desc")).toString();
        entry.type = object.value(QLatin1String("type")).toInt(0);
        engines->append(entry);
        const QJsonArray rows = object.value(QLatin1String("lang")).toArray();
        for (const QJsonValue &language : rows) {
            const QJsonObject row = language.toObject();
            languages->append(LanguageEntry{entry.appId, row.value(QLatin1String("desc")).toString(),
                                            row.value(QLatin1String("param")).toString()});
        }
    }
    return true;
}

EngineEntry TestConfig::firstEngine() const
{
    return m_engines.isEmpty() ? EngineEntry() : m_engines.first();
}

EngineEntry TestConfig::engineByAppId(const QString &appId) const
{
    for (const EngineEntry &entry : m_engines) {
        if (entry.appId == appId)
            return entry;
    }
    return EngineEntry();
}
