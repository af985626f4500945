#include "LogCapture.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "TestMain.h"
#include "qui/Toast.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

QString pluginsDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/");
}

// Runs the call and returns what it threw, deleting the thrown object.
template <typename Call> QString thrownBy(Call call, bool *isCommException = nullptr)
{
    try {
        call();
    } catch (CommException *e) {
        std::unique_ptr<CommException> owned(e);
        if (isCommException)
            *isCommException = true;
        return e->message();
    } catch (std::exception *e) {
        std::unique_ptr<std::exception> owned(e);
        if (isCommException)
            *isCommException = false;
        return QStringLiteral("std::exception");
    }
    return QString();
}

} // namespace

class TestPluginLoader : public QObject
{
    Q_OBJECT
private slots:
    void accessorLoadsOnceAndCallsThroughTheInterface()
    {
        const QString path = pluginsDir() + QStringLiteral("Velotr.so");
        QCOMPARE(pluginFilePath(QStringLiteral("Velotr")), path);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(path + QStringLiteral(" Loaded!")));
        PluginLoader<SpeedTestInterface> *first = speedTestLoader();
        QVERIFY(first->instance);
        QVERIFY(first->loader && first->loader->isLoaded());
        QCOMPARE(first->loader->fileName(), path);

        // The second call neither loads nor logs again.
        QPluginLoader *loader = first->loader;
        SpeedTestInterface *instance = first->instance;
        QCOMPARE(speedTestLoader(), first);
        QCOMPARE(first->loader, loader);
        QCOMPARE(first->instance, instance);

        QSignalSpy usable(instance, &SpeedTestInterface::serverUsable);
        QSignalSpy best(instance, &SpeedTestInterface::bestServer);
        instance->checkServer(QStringLiteral("ok.example"));
        instance->chooseServer({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(usable.size(), 1);
        QCOMPARE(usable.first().first().toBool(), true);
        QCOMPARE(best.first().first().toString(), QStringLiteral("b"));
    }

    void missingFileThrowsAndRetries()
    {
        const QString path = pluginsDir() + QStringLiteral("Findly.so");
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("PluginLoader Failed to loaded! ") + path));
            bool comm = true;
            QCOMPARE(thrownBy([] { everythingLoader(); }, &comm), QStringLiteral("std::exception"));
            QVERIFY(!comm);
        }
    }

    void wrongInterfaceThrowsCommException()
    {
        const QString path = pluginsDir() + QStringLiteral("Snapvo.so");
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool comm = false;
            QCOMPARE(thrownBy([] { screenShotLoader(); }, &comm),
                     QStringLiteral("Fail to qobject_cast:") + path);
            QVERIFY(comm);
        }
        // The same file serves the interface it implements.
        PluginLoader<ProxyTestInterface> proxy(path);
        QVERIFY(proxy.instance);
    }

    void fileThatIsNoPlugin()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Bogus.so"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x7f"
                   "ELF but not really");
        file.close();
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("PluginLoader Failed to loaded! ") + path));
        QCOMPARE(thrownBy([&] { PluginLoader<SpeedTestInterface> loader(path); }),
                 QStringLiteral("std::exception"));
    }

    // Destroying a loader unloads the plug-in, which deletes its root object.
    void destructorUnloads()
    {
        const QString path = pluginsDir() + QStringLiteral("Snapvo.so");
        auto loader = std::make_unique<PluginLoader<ProxyTestInterface>>(path);
        QPointer<ProxyTestInterface> root = loader->instance;
        QVERIFY(root);
        QMap<QString, qint64> result;
        connect(root.data(), &ProxyTestInterface::speedTestFinished, this,
                [&](QMap<QString, qint64> &elaps) { result = elaps; });
        root->setProxyList(QStringLiteral("h1:1;h2:2"));
        root->startTest();
        QCOMPARE(result.keys(), QStringList({QStringLiteral("h1:1"), QStringLiteral("h2:2")}));
        loader.reset();
        QVERIFY(root.isNull());
    }

    // A screenshot plug-in that does not load leaves the capture unavailable: a log line and a
    // tip, no exception.
    void screenShotWithoutItsPlugin()
    {
        KelvarinTest::LogCapture log;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        QVERIFY(!ExternalScreenShot::instance());
        QVERIFY(!ExternalScreenShot::instance());
        QCOMPARE(log.linesWith(QStringLiteral("the screen capture plug-in is not available")).size(), 2);
        QCOMPARE(tips.count(), 2);
        QCOMPARE(tips.first().at(1).toString(), QStringLiteral("截图插件加载失败"));
    }
};

KELVARIN_TEST_MAIN(TestPluginLoader)
#include "tst_app_pluginloader.moc"
