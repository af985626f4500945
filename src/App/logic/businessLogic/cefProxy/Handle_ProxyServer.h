#pragma once

#include <QJsonArray>
#include <QString>

// The proxy-server area of the bridge: the blocked-domain list and the switch of the local
// forward proxy. One instance registers its six methods during static initialisation.
class Handle_ProxyServer
{
public:
    Handle_ProxyServer();

    enum class SaveOutcome
    {
        Added,
        AlreadyListed,
        Empty // nothing left of the text in its stored form
    };
    // The stored form of a domain text: lower case, trimmed, without a leading "http://" or
    // "https://", cut before the first "/", "?" or "#", the host alone: no "user@", no ":port"
    // ("[v6]" keeps its brackets; an IPv6 address without them stays whole).
    static QString storedForm(const QString &text);
    // Adds the text in its stored form unless that form is empty or listed already (compared
    // ignoring letter case); saves the list and reloads the proxy's filter after an addition.
    static SaveOutcome saveBlockedDomain(const QString &text);
    // Whether an entry's domain equals the stored form, letter case ignored.
    static bool domainExists(const QString &domain);
    // [{"domain", "id"}, ...] in list order.
    static QJsonArray domainsJson();
};
