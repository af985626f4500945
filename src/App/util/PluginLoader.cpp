#include "util/PluginLoader.h"

#include "BlueToothHelperInteface.h"
#include "EverythingInterface.h"
#include "MicrosoftAsrHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"
#include "util/AppHelper.h"

QString pluginFilePath(const QString &name)
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".dll");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    AppHelper::getInstance();
    return AppHelper::getAppDir() + QStringLiteral("/plugins/") + name + suffix;
}

PluginLoader<BlueToothHelperInteface> *blueToothHelperLoader()
{
    static PluginLoader<BlueToothHelperInteface> loader(pluginFilePath(QStringLiteral("Blufin")));
    return &loader;
}

PluginLoader<EverythingInterface> *everythingLoader()
{
    static PluginLoader<EverythingInterface> loader(pluginFilePath(QStringLiteral("Findly")));
    return &loader;
}

PluginLoader<MicrosoftAsrHelperInteface> *microsoftAsrHelperLoader()
{
    static PluginLoader<MicrosoftAsrHelperInteface> loader(pluginFilePath(QStringLiteral("Orvane")));
    return &loader;
}

PluginLoader<ProxyTestInterface> *proxyTestLoader()
{
    static PluginLoader<ProxyTestInterface> loader(pluginFilePath(QStringLiteral("Proxvel")));
    return &loader;
}

PluginLoader<ScreenShotInterface> *screenShotLoader()
{
    static PluginLoader<ScreenShotInterface> loader(pluginFilePath(QStringLiteral("Snapvo")));
    return &loader;
}

PluginLoader<SpeedTestInterface> *speedTestLoader()
{
    static PluginLoader<SpeedTestInterface> loader(pluginFilePath(QStringLiteral("Velotr")));
    return &loader;
}
