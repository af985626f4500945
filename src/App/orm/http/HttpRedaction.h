#pragma once

#include <QHash>
#include <QString>

// Masks secrets (passwords, codes, tokens, keys, Authorization) in texts that go to the log.
namespace HttpRedaction {

// The text that replaces a secret value.
QString mask();

// Whether a parameter, member or header of this name carries a secret.
bool isSecretName(const QString &name);

// A URL with the values of secret query items masked.
QString url(const QString &url);

// A free text (an error message, say) with every URL in it masked as url() does.
QString text(const QString &text);

// A query or form text (name=value pairs joined by "&") with secret values masked.
QString query(const QString &text);

// A request or reply body: JSON with secret members masked at any depth (written compact), or a
// form text masked as query(); any other text unchanged.
QString body(const QString &text);

// Headers with the values of secret ones masked.
QHash<QString, QString> headers(const QHash<QString, QString> &headers);

} // namespace HttpRedaction
