#pragma once

#include "orm/client/BaseClient.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

class EngineConfig;

// Translates text through the cloud service that the language catalogue names for the target
// language: Baidu, Google (web form or v2, directly or through the relay), iFlytek, and the
// telecom operator's dialogue and chat-completions services. Requests are asynchronous; the
// callback runs later on the calling thread, exactly once for every request sent.
//
// Neither the text nor a credential reaches the log: only lengths, codes and languages.
class TranslationClient : public BaseClient
{
public:
    // (result, code, from, to): code 0 is a translation; any other code is a failure, and result
    // then holds an error text (empty for a Google v2 failure). The iFlytek reply passes the
    // service's own code. from and to are filled by the Baidu and Google v2 replies only.
    using TranslateCallback = std::function<void(const QString &result, int code, QString from, QString to)>;

    // What a reply or failure hands to the callback.
    struct Outcome
    {
        QString result;
        int code = 1;
        QString from;
        QString to;
    };

    // The process-wide client, made on first use.
    static TranslationClient *instance();

    // to: the target language as the catalogue keys it ("code[,accent]"); from may be empty.
    // Without a catalogue entry for to, with an empty text, or with an engine that translates
    // nothing, no request is sent and nothing is called back.
    void translate(const QString &text, const QString &from, const QString &to,
                   const TranslateCallback &callback);

    void translateBaidu(const QString &text, const QString &from, const QString &to,
                        const EngineConfig *engine, const TranslateCallback &callback);
    void translateGoogle(const QString &text, const QString &from, const QString &to,
                         const EngineConfig *engine, const TranslateCallback &callback);
    void translateGoogleV2(const QString &text, const QString &from, const QString &to,
                           const EngineConfig *engine, const TranslateCallback &callback);
    void translateXFV2(const QString &text, const QString &from, const QString &to,
                       const EngineConfig *engine, const TranslateCallback &callback);
    void translateTelecomNew(const QString &text, const QString &from, const QString &to,
                             const EngineConfig *engine, const TranslateCallback &callback);

    // iFlytek machine translation: the compact body (keys sorted, the text as Base64 of UTF-8),
    // the six request headers (Date now, Digest of the body's UTF-8, the signed Authorization)
    // and the Digest value "SHA-256=<Base64 of SHA-256>".
    static QString buildXfRequestBody(const QString &text, const QString &appId, const QString &from,
                                      const QString &to);
    static QMap<QString, QString> buildXfHeaders(const QString &url, const QString &apiKey,
                                                 const QString &apiSecret, const QString &body);
    static QString xfDigest(const QByteArray &body);

    // The telecom dialogue service's result codes and their texts.
    static const QMap<int, QString> &telecomCodeTexts();

    // The Google relay's base URL (without a trailing "/"): the installation setting
    // "GoogleTranslateRelayServer"; a bare host is reached over https.
    static QString googleRelayBase();
    // Requests go through the relay while the user's area is mainland China.
    static bool useGoogleRelay();

    // The reply parsers: what each service's reply body gives the callback.
    static Outcome baiduReply(const QString &body);
    static Outcome googleWebReply(const QString &body, bool relay);
    static Outcome googleV2Reply(const QString &body, bool relay, const QString &to);
    static Outcome xfReply(const QString &body);
    static Outcome telecomDialogueReply(const QString &body);
    static Outcome telecomChatReply(const QString &body);
    // What a request that failed in transport (HTTP error statuses and time-outs included) gives.
    static Outcome transportFailure(int code);
};
