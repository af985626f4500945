#pragma once

// Service scripts for FakeWsServer: each installs a handshake check that recomputes the
// service's signature with the openssl program (401 when it does not match) and gives the
// service's messages. Results are queued by the test (enqueue / setHandler).

#include "FakeWsServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace KelvarinTest {
namespace AsrScripts {

// openssl's standard output for the arguments with the input on its standard input.
QByteArray openssl(const QStringList &arguments, const QByteArray &input);
// Lower-case hex digest of `openssl dgst -<algorithm>`.
QByteArray opensslHex(const QString &algorithm, const QByteArray &input);
// Base64 of `openssl dgst -<algorithm> -hmac <key> -binary`.
QByteArray opensslHmacBase64(const QString &algorithm, const QByteArray &key, const QByteArray &input);

// "aiui": query items appid, checksum, curtime, param, signtype in this order; checksum is
// SHA-256 of appKey + curtime + param (the raw Base64 text).
void aiui(FakeWsServer &server, const QString &appId, const QString &appKey);
QByteArray aiuiResult(const QString &text, const QString &pgs, bool ls = false, bool finished = false);
QByteArray aiuiMessage(const QByteArray &code, const QString &action);

// "xflong": appid, ts, signa, lang, punc; signa = Base64 HMAC-SHA1(appKey, MD5 hex(appId + ts)).
void xflong(FakeWsServer &server, const QString &appId, const QString &appKey);
// type 0 a finished sentence, 1 an intermediate one.
QByteArray xflongResult(const QString &text, int type);
QByteArray xflongMessage(const QByteArray &code, const QString &action);

// "dictation": host, date, authorization; the authorisation's HMAC-SHA256 signature over
// "host: …\ndate: …\nGET <path> HTTP/1.1" with apiSecret, api_key apiKey.
void dictation(FakeWsServer &server, const QString &apiKey, const QString &apiSecret);
QByteArray dictationResult(const QString &text, const QString &pgs = QString(), bool ls = false);
QByteArray dictationError(int code);

} // namespace AsrScripts
} // namespace KelvarinTest
