#include "logic/client/TranslationClient.h"

#include "QsLog.h"
#include "config/Engines.h"
#include "config/language/LanguageTexts.h"
#include "config/language/Languages.h"

#include <QTimer>

TranslationClient *TranslationClient::instance()
{
    static TranslationClient client;
    return &client;
}

void TranslationClient::translate(const QString &text, const QString &from, const QString &to,
                                  const TranslateCallback &callback)
{
    Q_UNUSED(from)
    const LanguageSetting *setting = Languages::get()->findLanguageSetting(Engines::TRANS, to);
    if (!setting) {
        QLOG_ERROR() << "Translate: No language is found, param - " << to;
        return;
    }
    QLOG_DEBUG() << "TranslationClient::translate: to - " << to << ", engine "
                 << qUtf8Printable(languageEngineDescription(*setting));
    if (text.isEmpty())
        return;
    // No service request is built for this engine: report the failure as a reply would.
    QTimer::singleShot(0, [callback] {
        if (callback)
            callback(QStringLiteral("translation service not available"), -1, QString(), QString());
    });
}
