#pragma once

#include "logic/common/PendingSaves.h"
#include "orm/data/Response.h"

#include <QString>
#include <QVariantMap>

// A row's server record posted from a save's own thread, its answer awaited in that thread's
// event loop. A refusal is logged with the reply's codes and size, never its texts.
class ServerRecordPost
{
public:
    struct Answer
    {
        bool sent = false;     // the request went out
        bool received = false; // an answer came (saved or refused)
        bool saved = false;    // the server saved the record
        QString id;            // the saved record's id
    };

    // Posts record with token and waits for the answer, at most limitMs and never past save's
    // cancellation.
    static Answer send(const QVariantMap &record, const QString &token, int limitMs,
                       const PendingSaves::SavePtr &save);
    // A refused record post for the log: its status, its msg and rc masked, the size of its data
    // (which holds the row's words).
    static QString refusalText(const HttpRequest::Response &response);
};
