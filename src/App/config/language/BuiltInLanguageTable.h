#pragma once

// The compiled-in language rows that the language catalogue adds at start-up and
// after a change of the UI language.
namespace BuiltInLanguageTable {

struct Row
{
    const char *paramText; // uiName, then "," and engineName when there is one
    const char *code;      // languageAndAccent: language, then "," and the accent when there is one
    const char *uiKey;     // UI-text key of the display name; null: "i18n_" + language
    const char *uiDefault; // Chinese default of the display name; null: uiName
    int urlIndex;
    bool classTranslation; // display name is the catalogue's own translation of uiDefault
};

struct Group
{
    int engineType;
    bool resetCounter; // the row ids of this group start again from 1
    const Row *rows;
    int count;
};

// Every engine type's rows, in table order.
extern const Group groups[];
extern const int groupCount;

} // namespace BuiltInLanguageTable
