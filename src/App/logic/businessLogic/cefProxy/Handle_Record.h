#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class RecordDataVO;

// The record area of the bridge: the recordings list and its edits, a retried upload, the
// meeting switch and the microphone list. One instance registers its methods during static
// initialisation. A database failure is answered with code 1 and dbFailureMessage().
class Handle_Record
{
public:
    Handle_Record();

    // The list item of a row.
    static QJsonObject listItem(const RecordDataVO &row);
    // A stored content made readable: the "text" members of a JSON array, each followed by one
    // blank; any other text unchanged.
    static QString readableContent(const QString &content);
    // "file://" and the path, which begins with "/"; a path without it gets "file:///".
    static QString fileUrl(const QString &path);

    // The blocking post of a retried upload's record to the server, with the token as
    // "Authorization": the server's id from "datas"."id", or "" on any failure or after
    // serverTimeoutMs() without an answer.
    static QString postRecord(const QByteArray &body, const QString &token);
    // The server's id in its answer to that post: the text (or number) "id" of the object
    // "datas"; "" for anything else.
    static QString serverRecordId(const QByteArray &body);
    // /Setting/RecordServerTimeoutMs, else defaultServerTimeoutMs.
    static int serverTimeoutMs();
    static constexpr int defaultServerTimeoutMs = 5000;
    // How long a retried upload waits for the row's earlier post to be answered (a recording's
    // creation waits for its summary first).
    static constexpr int turnWaitMs = 60000;

    static QString dbFailureMessage();
};
