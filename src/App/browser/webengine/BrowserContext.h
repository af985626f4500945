#pragma once

#include "browser/BrowserConfig.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class LocalPagesHandler;

// The embedded browser's process-wide set-up over Qt WebEngine: the switches (never a remote
// debugging port), the shared profile (cache, user agent, language, plug-ins) and the local pages.
// Create it once, after the application object and before anything else touches WebEngine;
// it lives until main ends. Every web view hands its page to preparePage.
class BrowserContext : public QObject
{
    Q_OBJECT
public:
    explicit BrowserContext(const BrowserConfig &config, QObject *parent = nullptr);
    ~BrowserContext() override;

    // The context of this run; null before it was made or after it was destroyed.
    static BrowserContext *instance();

    // Serves the files below folder under the address url (scheme and host of localPagesUrl).
    void addLocalFolderResource(const QString &folder, const QString &url);
    // Gives a page the configured background and lets it answer the proxy's credential
    // question.
    void preparePage(QWebEnginePage *page) const;

    QWebEngineProfile *profile() const;
    const BrowserConfig &config() const { return m_config; }

private:
    BrowserConfig m_config;
    LocalPagesHandler *m_localPages = nullptr;
    // The browser's environment variables as the process had them, given back at the end so that
    // a program started again (a restart) begins from them, not from this run's settings.
    std::optional<QByteArray> m_savedFlags;
    std::optional<QByteArray> m_savedDebugging;
};
