#include "MainWindowRig.h"

#include "RunEnv.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/webview/WebviewPool.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace KelvarinTest {

StepMainWindow::StepMainWindow()
{
    setTabScheduler([this](int, std::function<void()> step) { steps << std::move(step); });
    setDelayedStepScheduler([this](const QString &name, int delayMs, std::function<void()> step) {
        delayed << DelayedStep{name, delayMs, std::move(step)};
    });
}

void StepMainWindow::runSteps()
{
    while (!steps.isEmpty())
        steps.takeFirst()();
}

bool StepMainWindow::runDelayed(const QString &name)
{
    bool found = false;
    for (int i = delayed.size() - 1; i >= 0; --i) {
        if (delayed.at(i).name == name) {
            found = true;
            delayed.takeAt(i).step();
        }
    }
    return found;
}

int StepMainWindow::delayOf(const QString &name) const
{
    for (const DelayedStep &step : delayed) {
        if (step.name == name)
            return step.delayMs;
    }
    return -1;
}

QVector<WebMainWindow::QuitStep> StepMainWindow::quitSteps()
{
    QuitStep step;
    step.name = QStringLiteral("counted");
    step.run = [this] { ++quits; };
    return {step};
}

LocalPagesBrowser::LocalPagesBrowser() = default;

LocalPagesBrowser::~LocalPagesBrowser() = default;

bool LocalPagesBrowser::start(const QByteArray &pageHtml, const QStringList &pages)
{
    const QString data = AppHelper::GetAppDataPath();
    m_pages = data + QStringLiteral("/assets/html");
    if (!QDir().mkpath(m_pages + QStringLiteral("/common")))
        return false;
    for (const QString &name : pages) {
        QFile page(m_pages + QLatin1Char('/') + name);
        if (!page.open(QIODevice::WriteOnly) || page.write(pageHtml) != pageHtml.size())
            return false;
    }
    BrowserSettings settings;
    settings.dataFolder = data;
    BrowserConfig config = BrowserConfig::build(settings);
    m_browser = std::make_unique<BrowserContext>(config);
    m_browser->addLocalFolderResource(m_pages, localPagesUrl());
    return true;
}

void LocalPagesBrowser::stop()
{
    WebMainWindow::releaseWebViews();
    m_browser.reset();
}

DeviceTab deviceTab(const QString &code, const QString &url, const QString &tabId)
{
    DeviceTab t;
    t.tabName = code;
    t.tabCode = code;
    t.tabId = tabId;
    t.url = url;
    return t;
}

DeviceContext *registerTabbedDevice(const QString &key, const QString &name, const QString &displayName,
                                    QVector<DeviceTab> tabs, DeviceIdentifierPtr ident)
{
    auto product = std::make_shared<ProductInfo>();
    product->name = name;
    product->displayName = displayName;
    product->tabs = std::move(tabs);
    auto *context = new DeviceContext;
    context->setCatalogueMatch(product, std::move(ident));
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context);
    RunEnv::deviceTags.insert(key, {});
    return context;
}

void resetMainWindowState()
{
    RunEnv::currentDevice = nullptr;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        qDeleteAll(RunEnv::devices);
        RunEnv::devices.clear();
        RunEnv::deviceTags.clear();
        RunEnv::listeners.clear();
    }
    WebMainWindow::releaseWebViews();
    WebviewPool::instance()->setMaxSize(0);
}

} // namespace KelvarinTest
