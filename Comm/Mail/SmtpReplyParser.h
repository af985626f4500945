#pragma once

#include "CommExport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Splits the bytes an SMTP server sends into complete replies. A reply is one or more lines
// "ddd-text" ending with a line "ddd text" or "ddd" alone; lines end in LF (CR LF or LF).
class COMM_EXPORT SmtpReplyParser
{
public:
    struct Reply
    {
        int code = 0;
        // All lines of the reply as received, with their line ends.
        QString text;
    };

    // Largest reply (lines received and an unfinished line) accepted.
    static constexpr int MaxReplySize = 64 * 1024;

    // Takes received bytes; false once the reply being received grew over MaxReplySize
    // (the parser then keeps nothing until clear()).
    bool feed(const QByteArray &bytes);
    bool hasReply() const { return !m_replies.isEmpty(); }
    Reply takeReply();
    bool overflowed() const { return m_overflow; }
    // Drops everything received and not yet taken.
    void clear();

private:
    void takeLine(const QByteArray &line);

    QByteArray m_partialLine;
    QByteArray m_pendingLines;
    QList<Reply> m_replies;
    bool m_overflow = false;
};
