#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

// The message format of Microsoft's speech-to-text WebSocket service: text messages are header
// lines, an empty line and a body; audio messages are a two-byte big-endian header length, the
// header lines and the audio.
namespace SpeechProtocol {

// A service text message split into its parts.
struct ServiceMessage
{
    bool valid = false;             // header lines and a blank line were found
    QMap<QString, QString> headers; // names in lower case
    QString path;                   // the "Path" header
    QByteArray body;
};

// The service URL for the region and language; a region beginning "wss://" (or "ws://" for a
// loopback host) is the endpoint itself. An invalid URL, with the reason in *error, when the
// region is neither a region name (letters and digits) nor such an endpoint.
QUrl serviceUrl(const QString &region, const QString &language, QString *error);
// 32 upper-case hexadecimal digits.
QString newId();
// "2026-01-02T03:04:05.678Z".
QString timestamp(const QDateTime &utc);

// The 44-byte RIFF header of a 16 kHz mono 16-bit stream of unknown length.
QByteArray wavHeader();
// The "speech.config" text message.
QByteArray configMessage(const QString &timestamp);
// An audio message; an empty body ends the audio of the request.
QByteArray audioMessage(const QString &requestId, const QString &timestamp, const QByteArray &body);

// Splits a service text message ("\r\n" line ends; bare "\n" accepted).
ServiceMessage parseServiceMessage(const QByteArray &message);
// The plug-in's result text for a service message: {"recognizeText": Text, "type": 0} for
// "speech.hypothesis", {"recognizeText": DisplayText, "type": 1} for a "speech.phrase" whose
// RecognitionStatus is "Success"; empty for every other message.
QString resultText(const ServiceMessage &message);

} // namespace SpeechProtocol
