#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// One engine a connection test goes through.
struct EngineEntry
{
    QString url; // the service address
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc; // display name
    int type = 0; // 0 AIUI, 1 XF dictation
};

// One language of an engine entry.
struct LanguageEntry
{
    QString appId; // of the engine entry that holds it
    QString desc;  // display name
    QString param; // the engine's language parameter
};

// The process-wide test settings: the proxies to test and the engine and language entries the
// program hands over. Lives on the thread that uses it (no lock); never deleted.
class TestConfig : public QObject
{
    Q_OBJECT
public:
    static TestConfig *instance();

    // The entries to test, in order: "" the direct connection, otherwise "host" or "host:port".
    QStringList proxyList() const { return m_proxyList; }
    void setProxyList(const QStringList &proxies) { m_proxyList = proxies; }

    // Appends one engine entry per element of the JSON array, each followed by its "lang"
    // rows. A missing key or a value of another JSON type reads empty (type 0); an element that
    // is not an object still gives an entry; a text that is not an array adds nothing. Neither
    // the text nor an entry's credentials are logged.
    void setEngineConfig(const QString &json);
    // The reading of setEngineConfig: appends to the two tables; false (nothing appended) for a
    // text that is not a JSON array.
    static bool readEngineConfig(const QString &json, QVector<EngineEntry> *engines,
                                 QVector<LanguageEntry> *languages);

    // Copies: the first entry, or the first with this appId; a default entry when none.
    EngineEntry firstEngine() const;
    EngineEntry engineByAppId(const QString &appId) const;
    QVector<EngineEntry> engines() const { return m_engines; }
    QVector<LanguageEntry> languages() const { return m_languages; }

private:
    TestConfig() = default;

    QStringList m_proxyList;
    QVector<EngineEntry> m_engines;
    QVector<LanguageEntry> m_languages;
};
