#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// One cloud engine the program can reach: its type, endpoint URLs and credentials.
class EngineConfig
{
public:
    // The URL is kept only when it is not empty; an empty engine id takes the app id.
    EngineConfig(const QString &engineId, const QString &url, const QString &appId, const QString &appKey,
                 const QString &appSecret, const QString &desc, int type, int category);
    virtual ~EngineConfig() = default;

    virtual bool isTransfer() const { return false; }

    // The URL at the index; an empty text (and an ERROR line) when there is none.
    QString getUrl(int index) const;
    // A description for log lines: never holds a key, a secret or a URL.
    QString toString() const;

    QVector<QString> url;
    QString engineId;
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc;
    int category; // Engines::EngineCatetory
    int type;     // Engines::EngineType
};

// An entry made for a relay ("transfer") engine setting.
class TranferEngineConfig : public EngineConfig
{
public:
    using EngineConfig::EngineConfig;
    bool isTransfer() const override { return true; }
};

// The process-wide catalogue of speech, translation, OCR and TTS engines, read from
// the engine-list files of the data folder or, failing both, from the built-in table.
class Engines : public QObject
{
    Q_OBJECT
public:
    enum EngineCatetory : int
    {
        ASR,
        TRANS,
        OCR,
        TTS,
        CATEGORY_UNKNOWN
    };
    Q_ENUM(EngineCatetory)

    enum EngineType : int
    {
        AIUI,
        XF_ASR,
        GOOGLE_ASR,
        MICROSOFT_ASR,
        TELECOM_ASR,
        XFLONG_ASR,
        XFNATIONAL_ASR,
        TELECOMNEW_ASR,
        FUN_ASR,
        AIUI_V2,
        XF_TRANS,
        BAIDU_TRANS,
        BAIDU_OCR,
        AZURE_OCR,
        XF_OCR,
        GOOGLE_TTS,
        GOOGLE_TRANS,
        TELECOM_TRANS,
        TELECOMNEW_TRANS,
        ENGINE_UNKNOWN
    };
    Q_ENUM(EngineType)

    // The process-wide catalogue, built on first use.
    static Engines *get();

    // Builds a catalogue from the files of the data folder (the built-in table when
    // neither file can be read). Engines::get() holds the one the program uses.
    Engines();
    ~Engines() override;

    // The entry an engine setting ("id,TYPE" optionally followed by ",transfer") names;
    // null when there is none. The entry stays owned by the catalogue.
    EngineConfig *getEngine(int category, const QString &engineSetting);
    // A copy of the index; the entries are shared.
    QMap<QString, EngineConfig *> engines() const;

    // Adds the entries of an engine-list file below the data folder; true when the
    // file was read and is a JSON object with "datas".
    bool loadEnginesFromFile(const QString &fileName, bool encrypted);
    // Adds the built-in entries; hosts and credentials come from the installation.
    void loadDefaultEngines();

    EngineConfig *addEngineWithUrl(const QString &engineId, const QString &desc, const QString &appId,
                                   const QString &url, const QString &appKey, const QString &appSecret,
                                   int type, int category);
    EngineConfig *addEngine(const QString &engineId, const QString &desc, const QString &appId,
                            const QString &appKey, const QString &appSecret, int type, int category);

    static int engineCategoryFromString(const QString &name);
    static int engineTypeFromString(const QString &name);
    static QString engineCategoryToString(int value);
    static QString engineTypeToString(int value);

private:
    EngineConfig *insert(EngineConfig *entry);
    EngineConfig *relayRecord(int category, const QStringList &parts);

    mutable QMutex m_mutex;
    QMap<QString, EngineConfig *> m_index;
    // Every entry ever made, including those a later entry of the same key replaced
    // in the index, so that handed-out pointers stay valid until the catalogue ends.
    std::vector<std::unique_ptr<EngineConfig>> m_owned;
};
