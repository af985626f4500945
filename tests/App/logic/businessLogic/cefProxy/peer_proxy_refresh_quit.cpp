// A proxy-list refresh that waits for a free bridge worker when the program quits: every worker
// is busy until the application object has gone, then the refresh runs while the program leaves
// (the worker pool waits for it at exit). Prints
// "queued" once the refresh waits and "answered <message>" when it has been answered; the
// program must still end. Last, once the pool's wait at exit is over, prints "workers running
// <n>": how many of the busy workers' threads still run (none may end while the program
// leaves: one ending after QtCore has deleted its per-thread data key leaks its thread data).
// The proxy-test probe is the plug-in beside it.
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/SpeedTestHelper.h"

#include <QApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <cstdio>

namespace {

// The threads of the jobs that held the workers; counted at exit after the pool's wait.
struct HoldThreads
{
    QMutex mutex;
    QVector<QPointer<QThread>> threads;

    ~HoldThreads()
    {
        int running = 0;
        for (const QPointer<QThread> &thread : qAsConst(threads)) {
            if (thread && thread->isRunning())
                ++running;
        }
        std::printf("workers running %d\n", running);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Made before the bridge's worker pool, so that they outlive its wait at exit.
    static HoldThreads holdThreads;
    static DeviceContext device;
    static QSemaphore started;
    static QSemaphore release;

    int code = 0;
    {
        QApplication app(argc, argv);
        Configurations *configurations = Configurations::get();
        configurations->initialize();
        configurations->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
        configurations->load();
        configurations->setProxyList(QStringLiteral("p1;p2"));
        Engines::get()->addEngine(QStringLiteral("c3e17d90"), QStringLiteral("AIUI"), QStringLiteral("app"),
                                  QStringLiteral("key"), QStringLiteral("secret"), Engines::AIUI,
                                  Engines::ASR);
        auto product = std::make_shared<ProductInfo>();
        product->useProxy = true;
        device.setCatalogueMatch(product, std::make_shared<DeviceIdentifier>());
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = &device;
        }
        if (!SpeedTestHelper::getInstance()->proxyTestAvailable()) {
            std::puts("no proxy test");
            return 2;
        }

        IDistributor *registry = IDistributor::instance();
        registry->registerMethod(
            QStringLiteral("test/hold"), QStringLiteral("hold"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                {
                    QMutexLocker lock(&holdThreads.mutex);
                    holdThreads.threads.append(QThread::currentThread());
                }
                started.release();
                release.acquire();
                return RestfulResult(QStringLiteral("test/hold"));
            },
            false);
        const DistributorEntryPtr hold = registry->find(DistributorKind::Query, QStringLiteral("test/hold"));
        const DistributorEntryPtr refresh =
            registry->find(DistributorKind::Query, QStringLiteral("app/proxyList"));
        if (!hold || !refresh) {
            std::puts("not registered");
            return 2;
        }
        for (int i = 0; i < IDistributor::workerLimit; ++i)
            IDistributor::dispatch(hold, {}, [](const RestfulResult &) {});
        started.acquire(IDistributor::workerLimit);
        IDistributor::dispatch(refresh, {{QStringLiteral("refresh"), QStringLiteral("1")}},
                               [](const RestfulResult &result) {
                                   std::printf("answered %s\n", qUtf8Printable(result.message));
                                   std::fflush(stdout);
                               });
        std::puts("queued");
        std::fflush(stdout);

        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        code = QApplication::exec();
    }
    // The refresh runs now, after the application object has gone, while the program leaves;
    // the current device stays for it.
    release.release(IDistributor::workerLimit);
    return code;
}
