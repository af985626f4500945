#pragma once

#include <QHash>
#include <QString>

class QNetworkReply;

// Masks secrets (passwords, codes, tokens, keys, credentials, cookies, Authorization, the user-info
// of addresses) in texts that go to the log. Every function takes time linear in its text.
namespace HttpRedaction {

// The text that replaces a secret value.
QString mask();

// Whether a parameter, member or header of this name carries a secret.
bool isSecretName(const QString &name);

// A text with the user-info of every address in it ("scheme://user:password@host") masked.
QString userInfo(const QString &text);

// A URL with its user-info and the values of secret query items masked.
QString url(const QString &url);

// A free text (an error message, say) with every URL in it masked as url() does.
QString text(const QString &text);

// A free text that may carry anything (an error message, say): addresses as text() masks them,
// the values of secret name=value pairs and of secret "name": value members, and the
// credentials after "Bearer" and "Basic".
QString message(const QString &text);

// A query or form text (name=value pairs joined by "&") with secret values masked.
QString query(const QString &text);

// A request or reply body: JSON with secret members masked at any depth (written compact); JSON
// that does not parse (cut off, say) masked in place, or replaced by mask() as a whole when it is
// not the beginning of a JSON document; a form text masked as query(). The user-info of addresses
// is masked in all of them; JSON string values and any other text are masked as message().
QString body(const QString &text);

// A failed reply for the log: its error code and its error text masked as message() masks it (Qt's
// text holds the whole address, query included).
QString error(const QNetworkReply *reply);

// Headers with the values of secret ones masked, and the user-info of addresses in the others.
QHash<QString, QString> headers(const QHash<QString, QString> &headers);

} // namespace HttpRedaction
