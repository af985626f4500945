#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkConfigurationManager;
class QNetworkSession;

// Follows the system's network state (Qt's bearer classes: NetworkManager over D-Bus where it
// runs, the generic backend otherwise) and hands each change to one callback, on the
// application thread. checkNetworkAvailable tests reachability by looking up two host names.
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    // The one monitor; it lives on the application thread whichever thread asks first.
    static NetworkMonitor *instance();
    ~NetworkMonitor() override;

    void setStateCallback(std::function<void(bool online)> callback);

    // True when either of the two configured hosts resolves; otherwise the no-network setting.
    // Both look-ups run at once; the answer comes with the first address found, or when both
    // have ended, or after lookupTimeoutMs. Any thread.
    static bool checkNetworkAvailable();
    static constexpr int lookupTimeoutMs = 5000;

    // Resolves a host name: true when it yields at least one address. Replaced in tests so that
    // no name query leaves the machine; null restores the system resolver.
    using HostLookup = std::function<bool(const QString &host)>;
    static void setHostLookup(HostLookup lookup);

private slots:
    void onNetworkConfigurationChanged(bool online);
    // The state as the bearer session's State value.
    void onNetworkSessionStateChanged(int state);

private:
    NetworkMonitor();
    // Creates the manager and the session; on the application thread.
    void start();

    QNetworkConfigurationManager *configurationManager = nullptr;
    QNetworkSession *networkSession = nullptr;
    std::function<void(bool online)> stateCallback;
};
