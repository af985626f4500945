#pragma once

#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class EngineConfig;
struct LanguageSetting;

namespace HttpRequest {
struct Response;
}

// The catalogue of the languages each engine type knows (rows, fixed by the program)
// and of the engine that serves a language in each category (entries, from the
// edition's language-setting file).
//
// Threads: the catalogue is changed on the GUI thread, each change under the write side of
// lock(); a reload replaces every entry in one locked step. The look-ups take the read side
// themselves, but the rows and entries they return may be deleted by the next change: a reader
// off the GUI thread holds the read side for as long as it uses them; one on the GUI thread (the
// dispatcher, its stages, the translation client, the screenshot) needs no lock. Nobody keeps a
// returned row or entry past the call that looked it up: what is needed later is copied. The lock
// is taken after RunEnv::registryMutex, never before it.
class Languages : public QObject
{
    Q_OBJECT
public:
    // One language of one engine type.
    struct LanguageParam
    {
        QString language;   // the engine's language code
        QString accent;     // the engine's accent or sub-parameter; may hold commas
        QString uiName;     // the language's Chinese name
        QString engineName; // the engine's own name of the language; may be empty
        int id = 0;
        int urlIndex = 0;    // which URL of the engine entry this language uses
        QString displayName; // in the UI language of the time the row was added
        int engineType = -1; // Engines::EngineType

        // uiName, then "," and engineName when there is one.
        QString paramText() const;
        // language, then "," and accent when there is one: the stored form of a choice.
        QString languageAndAccent() const;
        // The dump line of the row: engine type, parameter text, language and display name
        // (LanguageTexts.cpp).
        QString toText() const;
    };

    static Languages *get();

    // A catalogue holding the built-in rows and no entries. Languages::get() holds
    // the one the program uses.
    explicit Languages(QObject *parent = nullptr);
    ~Languages() override;

    // The catalogue's owner lock (recursive): the read side for readers off the GUI thread.
    QReadWriteLock &lock() const { return m_lock; }

    // Rows.
    void addLanguageWithAccent(int engineType, const QString &uiName, const QString &engineName,
                               const QString &language, const QString &accent, const QString &displayName,
                               int urlIndex);
    void addLanguage(int engineType, const QString &paramText, const QString &language,
                     const QString &displayName, int urlIndex);
    // Adds the built-in rows, display names in the current UI language.
    void loadBuiltInLanguages();
    // Replaces every row by a new one in the current UI language. Entries are moved
    // to the new rows, so no entry is left pointing at a deleted row.
    void rebuildTable();

    // Entries.
    void addLanguageSetting(const QString &language, const QString &categoryName, int area,
                            const QString &engineSetting);

    // Look-ups; the results stay owned by the catalogue.
    LanguageSetting *findLanguageSetting(int category, const QString &languageAndAccent) const;
    QVector<LanguageSetting *> settingsOfCategory(int category) const;
    QVector<LanguageParam *> languageParamsOfType(int engineType, const QStringList &keys) const;
    LanguageParam *paramByKey(const QString &key) const;
    QMap<QString, LanguageParam *> paramsByParamText() const;
    QMap<QString, LanguageSetting *> settingsByParamText() const;
    LanguageParam *switchLanguageParam(int fromType, const QString &languageAndAccent, int toType) const;
    LanguageSetting *switchLanguageInSection(int fromCategory, const QString &languageAndAccent,
                                             int toCategory) const;

    // Appends display names and stored values; names that repeat within one call
    // are numbered from 1 in list order.
    static void paramsToDisplayLists(const QVector<LanguageParam *> &params, QStringList &names,
                                     QVariantList &values);
    static void settingsToDisplayLists(const QVector<LanguageSetting *> &settings, QStringList &names,
                                       QVariantList &values);

    // The locale name of a UI language code; "en-US" for a code without one.
    static QString toLocaleName(const QString &code);

    // The "%1-%2" key of the indexes: an enum value and a text.
    static QString indexKey(int value, const QString &text);

    // ---- Edition and area (LanguageEdition.cpp) ----

    // One entry a language-setting file asks for: the language's parameter text, the category
    // name, the area it is taken for and the engine setting ("id,EngineType[,transfer]").
    struct FileEntry
    {
        QString language;
        QString type;
        int area = 1;
        QString engineSetting;
    };

    // The language-setting file of an edition: "<data folder>/config/language/<edition>.json".
    static QString languageSettingPath(const QString &edition);
    // The entries of a language-setting file's bytes, in file order. With areaApplies the
    // setting is "area1" or "area2" for area 1 or 2, else "area"; another area takes nothing.
    // Without it every element is read for area 1. A key that is present decides even when its
    // text is empty; elements without a setting are left out. *isArray (when given) tells
    // whether the bytes held a JSON array.
    static QVector<FileEntry> readLanguageSettingFile(const QByteArray &bytes, int area, bool areaApplies,
                                                      bool *isArray = nullptr);
    // The area of a location text: 1 for an empty text and for mainland China, otherwise 2
    // (also for Hong Kong, Macao and Taiwan).
    static int areaOfLocation(const QString &location);

    // Start-up: loads the language-setting file of the edition (the configured one when empty,
    // else "main") unless RunEnv::edition already names it (ignoring case), then asks for the area.
    void initialize(const QString &edition);
    // Loads the edition's file again unless it is RunEnv::edition already (exact compare) and
    // force is false. Leaves the area alone.
    void reloadForEdition(const QString &edition, bool force);
    // Reads the file of RunEnv::edition into entries for the current area and device. A missing
    // file, or an edition that is not a safe file name, loads nothing and emits nothing;
    // otherwise initialized is set and initialize_finished emitted (also for invalid content).
    void loadLanguageSetting();
    // Sets RunEnv::area: the configured "/Debug/UserArea" when above 0, else from the server's
    // location of the client IP. The callback (may be empty) runs once the area is set. Called off
    // the GUI thread, the request is queued to it.
    void requestUserArea(std::function<void()> callback);
    void onUserAreaReceived(const HttpRequest::Response &response, const std::function<void()> &callback);
    void onUserAreaFailed(const HttpRequest::Response &response, int code,
                          const std::function<void()> &callback);

    // Set once a language-setting file has been read.
    bool initialized = false;

signals:
    void initialize_finished();

private:
    // Reads the file of RunEnv::edition into entries (the caller holds the write side); true when
    // a file was read and initialize_finished is due. areaApplies: the current product uses the
    // area's settings (read by the caller before it took the write side).
    bool loadEntries(bool areaApplies);
    void clearRows();
    // Deletes every entry and empties both entry indexes.
    void clearSettings();

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int counter = 0;
    std::vector<std::unique_ptr<LanguageParam>> m_rows;
    std::vector<std::unique_ptr<LanguageSetting>> m_settings;
    QMap<QString, LanguageParam *> paramsByText;
    QMap<QString, LanguageParam *> paramsByLanguage;
    QMap<QString, LanguageSetting *> settingsByLanguage;
    QMap<QString, LanguageSetting *> settingsByText;
};

// One language of one category and the engine entry that serves it.
struct LanguageSetting
{
    int area = 0;
    int category = -1; // Engines::EngineCatetory
    int index = 0;
    Languages::LanguageParam *param = nullptr; // not owned
    EngineConfig *engine = nullptr;            // not owned
};
