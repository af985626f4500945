#pragma once

#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineDownloadItem;

// The process-wide register of the browser's own download items (downloads a page starts by
// itself). A new item is saved where the save-path chooser says (a cancelled choice cancels
// it) and kept until it is cancelled, interrupted or complete; items still running when the
// register ends are cancelled.
class DownloadManager
{
public:
    // Answers the path for a suggested one; empty cancels the download.
    using PathChooser = std::function<QString(const QString &suggestedPath)>;

    static DownloadManager &instance();
    ~DownloadManager();
    DownloadManager(const DownloadManager &) = delete;
    DownloadManager &operator=(const DownloadManager &) = delete;

    void AddNewDownloadItem(QWebEngineDownloadItem *item);
    void UpdateDownloadItem(QWebEngineDownloadItem *item);

    // Cancels every item still running and forgets all items; call it while the profile lives.
    void cancelAll();

    // Default: the file dialog.
    void setPathChooser(PathChooser chooser);
    bool contains(quint32 id) const { return m_items.contains(id); }
    int count() const { return m_items.size(); }

    // The item log: heading, then id, name, path, percent, cancelled and complete flags.
    static QString describe(const QString &heading, const QWebEngineDownloadItem *item);

private:
    DownloadManager() = default;

    QMap<quint32, QPointer<QWebEngineDownloadItem>> m_items;
    PathChooser m_chooser;
};
