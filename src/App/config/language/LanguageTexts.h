#pragma once

#include <QString>

struct LanguageSetting;

// The dump line of a language entry: its number, category, row and engine, as the language
// dump and the translation client write it.
QString languageEngineDescription(const LanguageSetting &setting);
