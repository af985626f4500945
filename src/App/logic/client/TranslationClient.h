#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

#include <functional>

// Translates text through the cloud service that the language catalogue names for the target
// language. Requests are asynchronous; the callback runs later on the calling thread.
class TranslationClient : public BaseClient
{
public:
    // (result, code, from, to): code 0 is a translation; any other code is a failure, and result
    // may then hold an error text.
    using TranslateCallback = std::function<void(const QString &result, int code, QString from, QString to)>;

    // The process-wide client, made on first use.
    static TranslationClient *instance();

    // to: the target language as the catalogue keys it ("code[,accent]"); from may be empty.
    // Without a catalogue entry for to, or with an empty text, nothing is called back.
    void translate(const QString &text, const QString &from, const QString &to,
                   const TranslateCallback &callback);
};
