#include "util/ProxyRequest.h"

#include <QList>

namespace {

const QByteArray headEnd("\r\n\r\n");

bool validPort(const QString &digits, quint16 *port)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok);
    if (!ok || value == 0 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

ProxyRequest invalid(int headLength)
{
    ProxyRequest request;
    request.kind = ProxyRequest::Invalid;
    request.headLength = headLength;
    return request;
}

// "host", "host:port", "[v6]" or "[v6]:port", after any "user@"; without a port, defaultPort.
// named tells whether the authority names its port.
bool parseAuthority(QByteArray authority, QString *host, quint16 *port, quint16 defaultPort = 80,
                    bool *named = nullptr)
{
    const int at = authority.lastIndexOf('@');
    if (at >= 0)
        authority = authority.mid(at + 1);
    QByteArray portText;
    if (authority.startsWith('[')) {
        const int close = authority.indexOf(']');
        if (close < 0)
            return false;
        *host = QString::fromLatin1(authority.mid(1, close - 1));
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return false;
            portText = rest.mid(1);
        }
    } else {
        const int colon = authority.indexOf(':');
        *host = QString::fromLatin1(colon < 0 ? authority : authority.left(colon));
        if (colon >= 0)
            portText = authority.mid(colon + 1);
    }
    if (host->isEmpty())
        return false;
    for (const QChar c : qAsConst(*host)) {
        if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    if (named)
        *named = !portText.isEmpty();
    if (portText.isEmpty()) {
        *port = defaultPort;
        return true;
    }
    return validPort(QString::fromLatin1(portText), port);
}

// "CONNECT <authority> HTTP/x" as the first line of head; the port defaults to 443.
bool parseConnectLine(const QByteArray &head, QString *host, quint16 *port)
{
    QByteArray line = head.left(head.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts.at(0) != "CONNECT" || !parts.at(2).startsWith("HTTP/"))
        return false;
    return parseAuthority(parts.at(1), host, port, 443);
}

ProxyRequest parsePlain(const QByteArray &head, int headLength)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() != 3 || parts.at(0).isEmpty() || !parts.at(2).startsWith("HTTP/"))
        return invalid(headLength);
    const QByteArray &target = parts.at(1);
    const QByteArray scheme("http://");
    if (target.size() <= scheme.size() || target.left(scheme.size()).toLower() != scheme)
        return invalid(headLength);

    const QByteArray rest = target.mid(scheme.size());
    int pathStart = rest.size();
    for (const char stop : {'/', '?', '#'}) {
        const int at = rest.indexOf(stop);
        if (at >= 0 && at < pathStart)
            pathStart = at;
    }
    ProxyRequest request;
    bool portNamed = false;
    if (!parseAuthority(rest.left(pathStart), &request.host, &request.port, 80, &portNamed))
        return invalid(headLength);
    QByteArray path = rest.mid(pathStart);
    const int fragment = path.indexOf('#');
    if (fragment >= 0)
        path.truncate(fragment);
    if (!path.startsWith('/'))
        path.prepend('/');

    // The Host line comes from the target alone: a proxy ignores the one a client sends with an
    // absolute-form request, which could name another host than the one filtered and reached.
    QByteArray hostField = request.host.toLatin1();
    if (request.host.contains(QLatin1Char(':')))
        hostField = '[' + hostField + ']';
    if (portNamed)
        hostField += ':' + QByteArray::number(request.port);
    QByteArray out = parts.at(0) + ' ' + path + ' ' + parts.at(2) + "\r\nHost: " + hostField + "\r\n";
    int hostLines = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty())
            continue;
        if (line.indexOf(':') <= 0)
            return invalid(headLength);
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name == "host") {
            ++hostLines;
            continue;
        }
        if (name.startsWith("proxy-") || name == "connection" || name == "keep-alive")
            continue;
        out += line + "\r\n";
    }
    if (hostLines > 1)
        return invalid(headLength);
    out += "Connection: close\r\n\r\n";

    request.kind = ProxyRequest::Plain;
    request.headLength = headLength;
    request.upstreamHead = out;
    return request;
}

} // namespace

ProxyRequest ProxyRequest::parse(const QByteArray &buffer, int headLimit)
{
    const int end = buffer.indexOf(headEnd);
    if (end < 0) {
        ProxyRequest request;
        if (buffer.size() > headLimit)
            request.kind = TooLarge;
        return request;
    }
    const int headLength = end + headEnd.size();
    if (headLength > headLimit) {
        ProxyRequest request;
        request.kind = TooLarge;
        return request;
    }
    const QByteArray head = buffer.left(headLength);
    if (!head.startsWith("CONNECT"))
        return parsePlain(head.left(end), headLength);

    ProxyRequest request;
    if (!parseConnectLine(head, &request.host, &request.port))
        return invalid(headLength);
    request.kind = Connect;
    request.headLength = headLength;
    return request;
}

QString ProxyRequest::connectHost(const QByteArray &buffer)
{
    QString host;
    quint16 port = 0;
    return parseConnectLine(buffer, &host, &port) ? host : QString();
}
