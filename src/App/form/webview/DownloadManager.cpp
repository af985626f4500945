#include "form/webview/DownloadManager.h"

#include "QsLog.h"
#include "util/ProcessUmask.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWebEngineDownloadItem>

DownloadManager &DownloadManager::instance()
{
    static DownloadManager manager;
    return manager;
}

DownloadManager::~DownloadManager()
{
    cancelAll();
}

void DownloadManager::cancelAll()
{
    for (const QPointer<QWebEngineDownloadItem> &item : qAsConst(m_items)) {
        if (item)
            item->cancel();
    }
    m_items.clear();
}

void DownloadManager::setPathChooser(PathChooser chooser)
{
    m_chooser = std::move(chooser);
}

QString DownloadManager::describe(const QString &heading, const QWebEngineDownloadItem *item)
{
    const qint64 total = item->totalBytes();
    const qint64 received = item->receivedBytes();
    const int percent = total > 0 ? int(received * 100 / total) : 0;
    const bool cancelled = item->state() == QWebEngineDownloadItem::DownloadCancelled;
    const bool complete = item->state() == QWebEngineDownloadItem::DownloadCompleted;
    return heading + QStringLiteral("  id: %1").arg(item->id()) +
           QStringLiteral("\n  name: %1").arg(item->suggestedFileName()) +
           QStringLiteral("\n  path: %1")
               .arg(QDir(item->downloadDirectory()).filePath(item->downloadFileName())) +
           QStringLiteral("\n  percent: %1%, %2/%3").arg(percent).arg(total).arg(received) +
           QStringLiteral("\n  canceled: %1")
               .arg(cancelled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("\n  complete: %1")
               .arg(complete ? QStringLiteral("true") : QStringLiteral("false"));
}

void DownloadManager::AddNewDownloadItem(QWebEngineDownloadItem *item)
{
    if (!item)
        return;
    QLOG_DEBUG() << describe(QStringLiteral("DownloadManager::AddNewDownloadItem:"), item);
    m_items.insert(item->id(), item);
    if (item->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    const QString suggested = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    const QString path = m_chooser
                             ? m_chooser(suggested)
                             : QFileDialog::getSaveFileName(nullptr, QObject::tr("Save File"), suggested);
    if (path.isEmpty()) {
        item->cancel();
        m_items.remove(item->id());
        return;
    }
    const QFileInfo info(path);
    item->setDownloadDirectory(info.absolutePath());
    item->setDownloadFileName(info.fileName());
    item->accept();
}

void DownloadManager::UpdateDownloadItem(QWebEngineDownloadItem *item)
{
    if (!item)
        return;
    QLOG_DEBUG() << describe(QStringLiteral("DownloadManager::UpdateDownloadItem:"), item);
    const auto state = item->state();
    if (state == QWebEngineDownloadItem::DownloadCompleted) {
        // A download is the user's file: it gets the user's own mode, not the program's.
        QFile::setPermissions(QDir(item->downloadDirectory()).filePath(item->downloadFileName()),
                              ProcessUmask::userFilePermissions());
    }
    if (state == QWebEngineDownloadItem::DownloadCompleted ||
        state == QWebEngineDownloadItem::DownloadCancelled ||
        state == QWebEngineDownloadItem::DownloadInterrupted)
        m_items.remove(item->id());
}
