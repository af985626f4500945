#pragma once

#include <QByteArray>
#include <QString>

// The per-session secret that local programs present to the REST and socket servers. It is
// made once per process and published in a file of the user's runtime folder that only the
// user can read; outside programs read it there and send it with every request.
class LocalAccessToken
{
public:
    // The token (64 hex digits), made on first use.
    static QByteArray token();
    // "<runtime folder>/kelvarin-local-token"; empty when there is no private runtime folder.
    static QString filePath();
    // Writes the token file (owner read/write only); false when it could not be written.
    static bool publish();
    // Whether the text presented by a client is the token (compared in constant time).
    static bool matches(const QByteArray &presented);
};
