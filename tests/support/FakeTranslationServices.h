#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace KelvarinTest {

// The translation services as the translation client meets them, for a FakeHttpServer handler:
// each vendor's request is read (the text it carries, its signature checked where the vendor
// signs) and answered in the vendor's own reply forms.
namespace FakeTranslation {

enum Vendor
{
    Baidu,           // GET, q/from/to/appid/salt/sign, MD5 sign
    GoogleWeb,       // GET, client/sl/tl/dt/q, nested arrays
    GoogleWebRelay,  // GET, from/to/enContent, {"resp_code","datas"}
    GoogleV2,        // POST, items in the URL, {"data":{"translations"}}
    GoogleV2Relay,   // POST, items as a JSON body, {"resp_code","datas":{"data":{"translations"}}}
    Xf,              // POST, signed JSON body with the Base64 text
    TelecomDialogue, // POST, App-Sign, {"content", ...}
    TelecomChat      // POST, chat completions
};

// The credentials a signing vendor checks (Baidu: sign; iFlytek: Digest and Authorization;
// telecom dialogue: App-Sign).
struct Credentials
{
    QString appId;
    QString appKey;
    QString appSecret;
};

// The request path of each vendor.
QByteArray path(Vendor vendor);

// The text to translate that the request carries, decoded. For the dialogue the whole
// "content", for the chat the text after the prompt.
QString requestText(Vendor vendor, const FakeHttpRequest &request);

// Why the service refuses the request's signature; empty when it is sound or the vendor signs
// nothing the fake can check.
QString signatureFault(Vendor vendor, const FakeHttpRequest &request, const Credentials &credentials);

// A translation reply. from and to are the languages the reply names (Baidu, iFlytek) or the
// detected source language (Google v2).
FakeHttpReply translationReply(Vendor vendor, const QString &source, const QString &translation,
                               const QString &from = QStringLiteral("en"),
                               const QString &to = QStringLiteral("zh"));
// The service's refusal in its own form (Baidu 54001, iFlytek 10163, telecom 106, relays
// resp_code 1, Google v2 HTTP 400, chat error object).
FakeHttpReply serviceErrorReply(Vendor vendor);
// JSON of the wrong shape for the vendor.
FakeHttpReply wrongShapeReply(Vendor vendor);

// The Baidu service behind the program's own translation client: the engine and one catalogue
// language per target code are registered (TRANS entries of BAIDU_TRANS, shown as
// "<name>-<code>"), each request is answered "T(<text>)" with the request's languages reported,
// and replies can be held so that a test releases them in the order it chooses.
class Stage
{
public:
    struct Request
    {
        QString text;
        QString from;
        QString to;
    };

    // engineId must be new to the process-wide catalogue; the codes become target languages.
    Stage(const QString &engineId, const QStringList &targetCodes);
    ~Stage();
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    FakeHttpServer &server() { return m_server; }
    // Answers what is held, forgets the requests and ends holding and refusing.
    void reset();
    // Keeps later replies until releaseAt.
    void setHolding(bool holding) { m_holding = holding; }
    // Later requests get the service's refusal (Baidu 54001).
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // Answers the held request at index among those still held.
    bool releaseAt(int index) { return m_server.releaseHeldAt(index); }
    QList<Request> requests() const;
    // The catalogue parameter text of a target code.
    static QString paramText(const QString &code);

private:
    void installHandler();

    FakeHttpServer m_server;
    bool m_holding = false;
    bool m_refusing = false;
};

} // namespace FakeTranslation

} // namespace KelvarinTest
