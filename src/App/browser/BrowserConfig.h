#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The customization name that the browser's user agent carries: "Customization_Zarn".
QString customizationName();

// The address under which the program's local pages (the data folder's "assets/html") are
// served. It resolves only inside the embedded browser; every address of a local page is
// built on it, e.g. localPagesUrl() + "/common/index.html#/error".
QString localPagesUrl();

// The user's own proxy for the browser, as the proxy check hands it over.
struct BrowserProxy
{
    QString host;
    int port = 0;
    QString userName;
    QString password;
};

// What the browser configuration depends on, read from the settings by the caller.
struct BrowserSettings
{
    QString dataFolder;
    // The configured UI language and the browser language made from it.
    QString language;
    QString localeName;
    // /Setting/EnableGpu is present and reads as true.
    bool enableGpu = false;
    // Not empty: the debug user interface is on.
    QString enableDebugUI;
    // /Setting/CefUseCustomProxy, and the custom proxy when its text passed the check.
    bool cefUseCustomProxy = false;
    std::optional<BrowserProxy> customProxy;

    // Reads them from the application settings; the custom proxy only when it is switched on
    // for the browser and its text passes the check.
    static BrowserSettings fromConfigurations();

    // Whether the browser will run with GPU, decided before the application object exists (the
    // window system's GL layer is chosen while it is made): /Setting/EnableGpu of the settings
    // file as fromConfigurations() reads it, unless the browser's flags turn GPU off.
    static bool gpuAtStart(const QString &settingsFile);
};

// QTWEBENGINE_CHROMIUM_FLAGS holds --disable-gpu.
bool chromiumFlagsDisableGpu();

// One browser command-line switch, without its leading dashes; the value may be empty.
struct BrowserSwitch
{
    QString name;
    QString value;
    bool operator==(const BrowserSwitch &o) const { return name == o.name && value == o.value; }
};

// The process-wide configuration of the embedded browser.
struct BrowserConfig
{
    QString cachePath;
    QString userAgent;
    int logLevel = 0;
    QString bridgeObjectName;
    QColor backgroundColor;
    bool windowlessRendering = false;
    QList<BrowserSwitch> switches;
    // Credentials that the browser answers when its proxy asks; they never become switches,
    // since every local user can read a process's command line.
    QString proxyUserName;
    QString proxyPassword;

    static BrowserConfig build(const BrowserSettings &settings);

    bool hasSwitch(const QString &name) const;
    // The switches as one command line ("--name" or "--name=value", separated by blanks); a
    // switch whose value holds white space would split into further switches and is left out.
    QByteArray switchLine() const;
    QString switchValue(const QString &name) const;
};
