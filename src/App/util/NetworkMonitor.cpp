// Qt's bearer classes are deprecated in Qt 5.15 and have no successor there; they are used in
// this file only.
#include <QtGlobal>
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include "util/NetworkMonitor.h"

#include "QsLog.h"
#include "config/Configurations.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMutex>
#include <QNetworkConfigurationManager>
#include <QNetworkSession>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QMutex lookupMutex;
NetworkMonitor::HostLookup hostLookup;

bool systemLookup(const QString &host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

// The outcome of the two look-ups, shared with the threads that run them (which may outlive
// a caller that stopped waiting).
struct Lookups
{
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 2;
    bool found = false;
};

} // namespace

NetworkMonitor *NetworkMonitor::instance()
{
    static NetworkMonitor *const monitor = new NetworkMonitor;
    return monitor;
}

NetworkMonitor::NetworkMonitor()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        start();
        return;
    }
    // Asked first on another thread: the monitor moves to the application thread and sets
    // itself up there.
    moveToThread(app->thread());
    QMetaObject::invokeMethod(this, &NetworkMonitor::start, Qt::QueuedConnection);
}

NetworkMonitor::~NetworkMonitor()
{
    delete networkSession;
    delete configurationManager;
    stateCallback = nullptr;
}

void NetworkMonitor::start()
{
    configurationManager = new QNetworkConfigurationManager(this);
    connect(configurationManager, &QNetworkConfigurationManager::onlineStateChanged, this,
            &NetworkMonitor::onNetworkConfigurationChanged);
    networkSession = new QNetworkSession(configurationManager->defaultConfiguration(), this);
    networkSession->open();
    connect(networkSession, &QNetworkSession::stateChanged, this,
            [this](QNetworkSession::State state) { onNetworkSessionStateChanged(int(state)); });
}

void NetworkMonitor::setStateCallback(std::function<void(bool online)> callback)
{
    stateCallback = std::move(callback);
}

void NetworkMonitor::onNetworkConfigurationChanged(bool online)
{
    if (stateCallback)
        stateCallback(online);
}

void NetworkMonitor::onNetworkSessionStateChanged(int state)
{
    if (stateCallback)
        stateCallback(state == QNetworkSession::Connected);
}

void NetworkMonitor::setHostLookup(HostLookup lookup)
{
    QMutexLocker lock(&lookupMutex);
    hostLookup = std::move(lookup);
}

bool NetworkMonitor::checkNetworkAvailable()
{
    const AppConfig config = Configurations::get()->snapshot();
    HostLookup lookup;
    {
        QMutexLocker lock(&lookupMutex);
        lookup = hostLookup ? hostLookup : HostLookup(&systemLookup);
    }
    auto lookups = std::make_shared<Lookups>();
    for (const QString &host : {config.networkCheckHost1, config.networkCheckHost2}) {
        std::thread([lookups, lookup, host] {
            const bool found = lookup(host);
            std::lock_guard<std::mutex> lock(lookups->mutex);
            lookups->found = lookups->found || found;
            --lookups->pending;
            lookups->changed.notify_all();
        }).detach();
    }
    bool found = false;
    {
        std::unique_lock<std::mutex> lock(lookups->mutex);
        const bool ended = lookups->changed.wait_for(lock, std::chrono::milliseconds(lookupTimeoutMs),
                                                     [&] { return lookups->pending == 0 || lookups->found; });
        found = lookups->found;
        if (!ended && !found)
            QLOG_WARN() << "Network check: a host look-up did not end within" << lookupTimeoutMs << "ms";
    }
    return found || config.noNetworkModel;
}

QT_WARNING_POP
