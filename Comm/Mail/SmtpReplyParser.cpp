#include "SmtpReplyParser.h"

bool SmtpReplyParser::feed(const QByteArray &bytes)
{
    if (m_overflow)
        return false;
    int start = 0;
    while (start < bytes.size()) {
        const int end = bytes.indexOf('\n', start);
        if (end < 0) {
            m_partialLine += bytes.mid(start);
            break;
        }
        m_partialLine += bytes.mid(start, end + 1 - start);
        start = end + 1;
        const QByteArray line = m_partialLine;
        m_partialLine.clear();
        if (m_pendingLines.size() + line.size() > MaxReplySize)
            m_overflow = true;
        else
            takeLine(line);
        if (m_overflow)
            break;
    }
    if (m_overflow || m_pendingLines.size() + m_partialLine.size() > MaxReplySize) {
        m_overflow = true;
        m_partialLine.clear();
        m_pendingLines.clear();
        return false;
    }
    return true;
}

void SmtpReplyParser::takeLine(const QByteArray &line)
{
    m_pendingLines += line;
    QByteArray bare = line;
    bare.chop(bare.endsWith("\r\n") ? 2 : 1);
    const bool last = bare.size() == 3 || (bare.size() > 3 && bare.at(3) == ' ');
    if (!last)
        return;
    Reply reply;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(bare.at(0)) && digit(bare.at(1)) && digit(bare.at(2)))
        reply.code = (bare.at(0) - '0') * 100 + (bare.at(1) - '0') * 10 + (bare.at(2) - '0');
    reply.text = QString::fromUtf8(m_pendingLines);
    m_pendingLines.clear();
    m_replies.append(reply);
}

SmtpReplyParser::Reply SmtpReplyParser::takeReply()
{
    return m_replies.isEmpty() ? Reply() : m_replies.takeFirst();
}

void SmtpReplyParser::clear()
{
    m_partialLine.clear();
    m_pendingLines.clear();
    m_replies.clear();
    m_overflow = false;
}
