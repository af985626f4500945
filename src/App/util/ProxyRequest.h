#pragma once

#include <QByteArray>
#include <QString>

// The head of a request a client sends to the local forward proxy: a CONNECT request for a
// tunnel, or an absolute-form plain HTTP request ("GET http://host/path HTTP/1.1").
struct ProxyRequest
{
    enum Kind
    {
        Incomplete, // the head has not ended yet
        Connect,    // a tunnel to host:port
        Plain,      // a plain request for host:port, rewritten into upstreamHead
        Invalid,    // not a request the proxy serves
        TooLarge    // the head is longer than the limit
    };

    Kind kind = Incomplete;
    QString host;
    quint16 port = 0;
    // Bytes of the buffer taken by the head, its blank line included; what follows belongs
    // to the tunnel or to the request's body.
    int headLength = 0;
    // Plain requests: the head to send upstream, in origin form, with one Host line written
    // from the target (the client's own are dropped; several of them make the head Invalid),
    // without the proxy's own headers and asking the server to close after its answer.
    QByteArray upstreamHead;

    // Reads the head at the start of the buffer. A buffer that starts with "CONNECT" is a
    // tunnel request; any other a plain one. headLimit bounds the head's bytes.
    static ProxyRequest parse(const QByteArray &buffer, int headLimit);
    // The host a CONNECT request line at the start of the buffer names ("[v6]" without its
    // brackets), as parse reads it; empty when the line is not one.
    static QString connectHost(const QByteArray &buffer);
};
