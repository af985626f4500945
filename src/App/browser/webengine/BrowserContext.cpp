#include "browser/webengine/BrowserContext.h"

#include "QsLog.h"

#include <QAuthenticator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>

// Answers the local pages address from folders on disk; nothing outside a folder is served.
class LocalPagesHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void addFolder(const QString &host, const QString &folder)
    {
        m_folders.insert(host.toLower(), QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString root = m_folders.value(url.host().toLower());
        if (root.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + url.path(QUrl::FullyDecoded));
        if (!path.startsWith(root + QLatin1Char('/'))) {
            QLOG_WARN() << "Local page outside its folder refused:" << url.toString();
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto *file = new QFile(path, job);
        if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(m_mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(), file);
    }

private:
    QHash<QString, QString> m_folders;
    QMimeDatabase m_mimeTypes;
};

namespace BrowserContextSetup {

QPointer<BrowserContext> current;

void registerLocalPagesScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(QUrl(localPagesUrl()).scheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The views draw through Qt Quick, which ends the program when it cannot make a GL context
// (remote X, VNC, a broken driver). Where no context can be made current, Qt Quick draws in
// software and Chromium runs without GPU; true when that fallback was taken.
bool fallBackToSoftwareRendering()
{
    if (QQuickWindow::sceneGraphBackend() == QLatin1String("software"))
        return false;
    QOpenGLContext probe;
    QOffscreenSurface surface;
    surface.create();
    const bool usable = probe.create() && surface.isValid() && probe.makeCurrent(&surface);
    if (usable) {
        probe.doneCurrent();
        return false;
    }
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return true;
}

} // namespace BrowserContextSetup

BrowserContext::BrowserContext(const BrowserConfig &config, QObject *parent)
    : QObject(parent), m_config(config)
{
    // Without GPU Chromium hands over frames drawn in software; Qt Quick draws them in software
    // too rather than starting GL for them (with a software GL driver, most of the time to the
    // first page). Only with GPU is GL probed and used.
    const bool withoutGpu = m_config.hasSwitch(QStringLiteral("disable-gpu")) || chromiumFlagsDisableGpu();
    if (withoutGpu) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    } else if (BrowserContextSetup::fallBackToSoftwareRendering()) {
        QLOG_WARN() << "No OpenGL context can be made: the web views draw in software, without GPU";
        QList<BrowserSwitch> &switches = m_config.switches;
        switches.erase(
            std::remove_if(switches.begin(), switches.end(),
                           [](const BrowserSwitch &s) { return s.name == QLatin1String("enable-gpu"); }),
            switches.end());
        if (!m_config.hasSwitch(QStringLiteral("disable-gpu")))
            m_config.switches << BrowserSwitch{QStringLiteral("disable-gpu"), QString()};
    }
    // WebEngine reads its switches and the debugging address when its first object is made.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        m_savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"))
        m_savedDebugging = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    const QByteArray own = m_config.switchLine();
    flags = flags.isEmpty() ? own : flags + ' ' + own;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Never a remote debugging port: any local user could connect to it and act as a page. The
    // developer tools run in-process (CefViewWidget::showDevTools).
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    BrowserContextSetup::registerLocalPagesScheme();

    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    QDir().mkpath(config.cachePath);
    profile->setPersistentStoragePath(config.cachePath);
    profile->setCachePath(config.cachePath);
    profile->setHttpUserAgent(config.userAgent);
    const QString language = config.switchValue(QStringLiteral("lang"));
    if (!language.isEmpty())
        profile->setHttpAcceptLanguage(language);
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled,
                                      config.hasSwitch(QStringLiteral("enable-plugins")));
    // Pages of the data folder load their scripts, styles and images as any page does; reading
    // other local files (fetch, XHR) is refused, so that a script slipped into such a page reads
    // none of the user's files.
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    m_localPages = new LocalPagesHandler(this);
    profile->installUrlSchemeHandler(QUrl(localPagesUrl()).scheme().toLatin1(), m_localPages);
    BrowserContextSetup::current = this;
}

BrowserContext::~BrowserContext()
{
    const auto restore = [](const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    restore("QTWEBENGINE_CHROMIUM_FLAGS", m_savedFlags);
    restore("QTWEBENGINE_REMOTE_DEBUGGING", m_savedDebugging);
    if (QWebEngineProfile *profile = QWebEngineProfile::defaultProfile())
        profile->removeUrlSchemeHandler(m_localPages);
    if (BrowserContextSetup::current == this)
        BrowserContextSetup::current = nullptr;
}

BrowserContext *BrowserContext::instance()
{
    return BrowserContextSetup::current;
}

void BrowserContext::addLocalFolderResource(const QString &folder, const QString &url)
{
    m_localPages->addFolder(QUrl(url).host(), folder);
}

QWebEngineProfile *BrowserContext::profile() const
{
    return QWebEngineProfile::defaultProfile();
}

void BrowserContext::preparePage(QWebEnginePage *page) const
{
    page->setBackgroundColor(m_config.backgroundColor);
    const QString user = m_config.proxyUserName;
    const QString password = m_config.proxyPassword;
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
            [user, password](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
                if (user.isEmpty() || password.isEmpty()) {
                    QLOG_WARN() << "The browser proxy" << proxyHost << "asks for credentials; none are set";
                    return;
                }
                authenticator->setUser(user);
                authenticator->setPassword(password);
            });
}
