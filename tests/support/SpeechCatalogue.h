#pragma once

#include <QString>

namespace KelvarinTest {

// Recognition and translation entries in the program's engine and language catalogues
// (Engines::get(), Languages::get()), served by engines with test credentials. Adding them again
// replaces the earlier entries.
struct SpeechCatalogue
{
    // The stored language choice (asr_languageAndAccent) of each recognition entry.
    QString xfChinese;     // XF_ASR, with an accent
    QString xfEnglish;     // XF_ASR, no accent
    QString googleChinese; // GOOGLE_ASR
    // The stored translation choice (translation_toLanguage) of a translation entry.
    QString translationEnglish;
    // The display names of the XF Chinese and the English translation entries.
    QString xfChineseName;
    QString translationEnglishName;
};

// Adds the entries (once per process is enough; later calls only return the texts).
SpeechCatalogue installSpeechCatalogue();

} // namespace KelvarinTest
