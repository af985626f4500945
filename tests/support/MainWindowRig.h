#pragma once

#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// The main window and its pages in a test: only the tests that link the browser library
// (names with "_webengine") may use it.

class BrowserContext;
class DeviceContext;

namespace KelvarinTest {

// The main window with its tab-loading and delayed steps held until the test runs them, and a
// quit sequence that is only counted.
class StepMainWindow : public WebMainWindow
{
public:
    struct DelayedStep
    {
        QString name;
        int delayMs;
        std::function<void()> step;
    };

    StepMainWindow();

    // Runs the held tab-loading steps, also those they schedule.
    void runSteps();
    // Runs the delayed steps of that name; false when none was scheduled.
    bool runDelayed(const QString &name);
    // The delay of the first held step of that name; -1 when there is none.
    int delayOf(const QString &name) const;
    QVector<QuitStep> quitSteps() override;

    QList<std::function<void()>> steps;
    QList<DelayedStep> delayed;
    int quits = 0;
};

// The browser of a main-window test: its profile in the test's data folder and local pages
// below assets/html there, served at localPagesUrl().
class LocalPagesBrowser
{
public:
    LocalPagesBrowser();
    ~LocalPagesBrowser();

    // Writes the pages (paths below the page folder), each the HTML, and starts the browser;
    // false when a page cannot be written.
    bool start(const QByteArray &pageHtml,
               const QStringList &pages = {QStringLiteral("common/index.html"), QStringLiteral("a.html"),
                                           QStringLiteral("b.html")});
    // Gives every page view back and closes the browser.
    void stop();
    // The folder of the local pages.
    QString pagesFolder() const { return m_pages; }

private:
    QString m_pages;
    std::unique_ptr<BrowserContext> m_browser;
};

// A page record whose name and code are code.
DeviceTab deviceTab(const QString &code, const QString &url, const QString &tabId = QStringLiteral("x"));

// Registers a device of one product (name, display name, tabs) under key with the identifier;
// the window that shows it deletes it when its pages go.
DeviceContext *registerTabbedDevice(const QString &key, const QString &name, const QString &displayName,
                                    QVector<DeviceTab> tabs, DeviceIdentifierPtr ident);

// After each test function: no current device, the registered devices deleted, the registries
// empty, the page views given back and the view pool without spare views.
void resetMainWindowState();

} // namespace KelvarinTest
