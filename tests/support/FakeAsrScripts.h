#pragma once

// Service scripts for FakeWsServer: each installs a handshake check that recomputes the
// service's signature with the openssl program (401 when it does not match) and gives the
// service's messages. Results are queued by the test (enqueue / setHandler).

#include "FakeWsServer.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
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

// "aiui-v2": host, date, authorization in this order, signed as "dictation".
void aiuiV2(FakeWsServer &server, const QString &apiKey, const QString &apiSecret);
// Whether the frame holds every path of the audio frame with its JSON type and value (sn, appid,
// status; frame_size the decoded audio's length).
bool aiuiV2FrameValid(const FakeWsFrame &frame, const QString &appId, const QString &sn);
// header.status of an audio frame; -1 when it is not one.
int aiuiV2Status(const FakeWsFrame &frame);
QByteArray aiuiV2Audio(const FakeWsFrame &frame);
// A service frame whose iat text is the Base64 recognition JSON of the text (one "ws" entry per
// character); headerStatus 2 marks the service's last frame.
QByteArray aiuiV2Result(const QString &text, int iatStatus, int headerStatus = 1, int code = 0);

// "funasr": the upgrade must name no path beyond "/" and no query (404 otherwise).
void funasr(FakeWsServer &server);
// Whether the frame is the exact start frame: the eight members with their JSON types, integers
// written as integers, no hot words.
bool funasrIsStartFrame(const FakeWsFrame &frame);
bool funasrIsEndFrame(const FakeWsFrame &frame);
// An online piece: {"mode":"2pass-online","text":…,"is_final":false}.
QByteArray funasrOnline(const QString &text);
// An offline sentence whose "stamp_sents" carry the segments (words separated by blanks) and
// their punctuation.
QByteArray funasrOffline(const QList<QPair<QString, QString>> &segments, bool isFinal);
// "telecom": query items apiKey, appSign, traceId (36 lower-case characters), timestamp in this
// order; appSign = SHA-256 hex of "apiKey-appSecret-traceId-timestamp". Sends 200 on every
// connection and, when answerStart, 10000 without data to each start frame (the service ready).
void telecom(FakeWsServer &server, const QString &appKey, const QString &appSecret, bool answerStart = true);
// "telecom-new": headers Content-Type application/json, X-APP-ID appId and an Authorization
// recomputed with openssl over "GET\n<path>\n\nx-app-id:<appId>"; each start frame gets 101.
void telecomNew(FakeWsServer &server, const QString &appId, const QString &appKey);
// Whether a frame is a telecom start frame ("rec_status" 0).
bool isTelecomStart(const FakeWsFrame &frame);
// {"code":10000,"data":{"results":[{"text":…}]},"res_status":…}
QByteArray telecomResult(const QString &text, int resStatus);
// {"code":<code>}; code may be a number or a text.
QByteArray telecomMessage(const QJsonValue &code);

// "speech": the upgrade must ask for speechPath with a non-empty "language" item and carry
// "Ocp-Apim-Subscription-Key" equal to the key (401 otherwise) and an "X-ConnectionId" of 32
// hexadecimal digits (400 otherwise).
extern const char speechPath[];
void speech(FakeWsServer &server, const QString &key);
// A service text message: the header lines X-RequestId, Content-Type and Path, a blank line and
// the body.
QByteArray speechMessage(const QByteArray &path, const QByteArray &body);
QByteArray speechHypothesis(const QString &text);
QByteArray speechPhrase(const QString &text, const QString &status = QStringLiteral("Success"));
QByteArray speechTurnEnd();
// A client audio message taken apart: the two-byte big-endian header length, the header lines
// and the body. Not valid when the frame is not binary or the length does not fit.
struct SpeechAudio
{
    bool valid = false;
    int headerLength = 0;
    QMap<QByteArray, QByteArray> headers; // names as sent
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};
SpeechAudio speechAudio(const FakeWsFrame &frame);
// Whether the frame is the "speech.config" text message.
bool isSpeechConfig(const FakeWsFrame &frame);

} // namespace AsrScripts
} // namespace KelvarinTest
