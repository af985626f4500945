#pragma once

#include "CommException.h"
#include "QsLog.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPluginLoader>
#include <QString>

#include <exception>

class BlueToothHelperInteface;
class EverythingInterface;
class MicrosoftAsrHelperInteface;
class ProxyTestInterface;
class ScreenShotInterface;
class SpeedTestInterface;

// Loads one plug-in file and casts its root object to the interface T by the interface's IID.
// Failures are thrown by pointer: std::exception* when the file does not load, CommException*
// when it has no root object or the root object does not implement T. The catcher deletes it.
template <typename T> class PluginLoader
{
public:
    explicit PluginLoader(const QString &path)
    {
        auto *pluginLoader = new QPluginLoader(path);
        if (!pluginLoader->load()) {
            qDebug().noquote() << "PluginLoader Failed to loaded!" << path;
            QLOG_WARN() << "Plug-in not loaded:" << QFileInfo(path).fileName() << pluginLoader->errorString();
            delete pluginLoader;
            throw new std::exception();
        }
        QObject *root = pluginLoader->instance();
        if (!root) {
            pluginLoader->unload();
            delete pluginLoader;
            throw new CommException(QStringLiteral("QPluginLoader instance() is NULL"));
        }
        T *cast = qobject_cast<T *>(root);
        if (!cast) {
            pluginLoader->unload();
            delete pluginLoader;
            throw new CommException(QStringLiteral("Fail to qobject_cast:%1").arg(path));
        }
        instance = cast;
        loader = pluginLoader;
        qDebug().noquote() << path << "Loaded!";
    }

    // Unloads the plug-in, which deletes its root object.
    ~PluginLoader()
    {
        if (loader) {
            loader->unload();
            delete loader;
        }
    }

    PluginLoader(const PluginLoader &) = delete;
    PluginLoader &operator=(const PluginLoader &) = delete;

    T *instance = nullptr;
    QPluginLoader *loader = nullptr;
};

// The file of a plug-in in the program's "plugins" folder: its name with the platform's suffix.
QString pluginFilePath(const QString &name);

// One loader per interface, loaded on first use and kept until the process exits. A call that
// throws leaves the accessor unloaded, so the next call tries again.
PluginLoader<BlueToothHelperInteface> *blueToothHelperLoader();
PluginLoader<EverythingInterface> *everythingLoader();
PluginLoader<MicrosoftAsrHelperInteface> *microsoftAsrHelperLoader();
PluginLoader<ProxyTestInterface> *proxyTestLoader();
PluginLoader<ScreenShotInterface> *screenShotLoader();
PluginLoader<SpeedTestInterface> *speedTestLoader();

// The plug-in's interface through its accessor, or nullptr when the plug-in is not available.
// A plug-in that fails is reported by one warning (the loader's own, or the failed cast's) and
// not tried again; its features then report that they are not available.
template <typename T> T *availablePlugin(PluginLoader<T> *(*loader)(), const char *name)
{
    static QMutex mutex;
    static bool missing = false;
    QMutexLocker lock(&mutex);
    if (missing)
        return nullptr;
    try {
        return loader()->instance;
    } catch (CommException *e) {
        QLOG_WARN() << "Plug-in" << name << "not available:" << e->message();
        delete e;
    } catch (std::exception *e) {
        delete e;
    }
    missing = true;
    return nullptr;
}
