#include "browser/BrowserConfig.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QByteArrayList>
#include <QDebug>
#include <QSettings>

#include <algorithm>

namespace {

const QString gpuKey = QStringLiteral("/Setting/EnableGpu");

} // namespace

QString customizationName()
{
    return QStringLiteral("Customization_Zarn");
}

QString localPagesUrl()
{
    return QStringLiteral("zarn-pages://qcefviewdoc");
}

BrowserSettings BrowserSettings::fromConfigurations()
{
    Configurations *configurations = Configurations::get();
    const AppConfig &app = configurations->appConfig;
    BrowserSettings settings;
    settings.dataFolder = AppHelper::GetAppDataPath();
    settings.language = app.language;
    settings.localeName = Languages::toLocaleName(app.language);
    settings.enableGpu = configurations->contains(gpuKey) && configurations->value(gpuKey).toBool();
    settings.enableDebugUI = app.enableDebugUI;
    settings.cefUseCustomProxy = app.cefUseCustomProxy;
    if (settings.cefUseCustomProxy) {
        AppHelper::validateCustomProxy(
            [&settings](const QString &host, int port, const QString &user, const QString &password) {
                settings.customProxy = BrowserProxy{host, port, user, password};
            });
    }
    return settings;
}

bool BrowserSettings::gpuAtStart(const QString &settingsFile)
{
    if (chromiumFlagsDisableGpu())
        return false;
    const QSettings ini(settingsFile, QSettings::IniFormat);
    return ini.contains(gpuKey) && ini.value(gpuKey).toBool();
}

bool chromiumFlagsDisableGpu()
{
    return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu");
}

BrowserConfig BrowserConfig::build(const BrowserSettings &settings)
{
    BrowserConfig config;
    config.cachePath = settings.dataFolder + QStringLiteral("/Cache/cef");

    config.userAgent = QStringLiteral("QKelvarin %1 Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 "
                                      "(KHTML, like Gecko) Chrome/109.0.2414.120 Safari/537.36")
                           .arg(customizationName());
    qDebug().noquote() << "ua:" << config.userAgent;

    config.logLevel = 0;
    config.bridgeObjectName = QStringLiteral("CallBridge");
    config.backgroundColor = Qt::white;
    config.windowlessRendering = false;

    QLOG_DEBUG() << "AppConfig.language:" + settings.language + ", browser language:" + settings.localeName;
    config.switches << BrowserSwitch{QStringLiteral("lang"), settings.localeName};

    if (settings.enableGpu) {
        QLOG_DEBUG() << "Enable GPU";
        config.switches << BrowserSwitch{QStringLiteral("enable-plugins"), QString()}
                        << BrowserSwitch{QStringLiteral("enable-gpu"), QString()};
    } else {
        QLOG_DEBUG() << "Disable GPU";
        config.switches << BrowserSwitch{QStringLiteral("disable-plugins"), QString()}
                        << BrowserSwitch{QStringLiteral("disable-gpu"), QString()};
    }
    config.switches << BrowserSwitch{QStringLiteral("enable-media-stream"), QString()}
                    << BrowserSwitch{QStringLiteral("renderer-process-limit"), QStringLiteral("1")};

    if (settings.cefUseCustomProxy && settings.customProxy) {
        const BrowserProxy &proxy = *settings.customProxy;
        const QString server = QStringLiteral("%1:%2").arg(proxy.host).arg(proxy.port);
        config.switches << BrowserSwitch{QStringLiteral("proxy-server"), server};
        if (!proxy.userName.isEmpty() && !proxy.password.isEmpty()) {
            config.proxyUserName = proxy.userName;
            config.proxyPassword = proxy.password;
        }
        QLOG_DEBUG() << "设置CEF代理服务器:" << server;
    }
    return config;
}

bool BrowserConfig::hasSwitch(const QString &name) const
{
    for (const BrowserSwitch &s : switches) {
        if (s.name == name)
            return true;
    }
    return false;
}

QString BrowserConfig::switchValue(const QString &name) const
{
    for (const BrowserSwitch &s : switches) {
        if (s.name == name)
            return s.value;
    }
    return QString();
}

QByteArray BrowserConfig::switchLine() const
{
    QByteArrayList parts;
    for (const BrowserSwitch &s : switches) {
        const bool spaced =
            std::any_of(s.value.cbegin(), s.value.cend(), [](QChar c) { return c.isSpace(); });
        if (spaced || s.name.isEmpty()) {
            QLOG_WARN() << "Browser switch left out, its value holds white space:" << s.name;
            continue;
        }
        QByteArray part = "--" + s.name.toUtf8();
        if (!s.value.isEmpty())
            part += '=' + s.value.toUtf8();
        parts << part;
    }
    return parts.join(' ');
}
