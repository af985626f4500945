#include "logic/businessLogic/ClipboardMonitor.h"

#include "QsLog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>

namespace ClipboardMonitor {

ClipboardBackupData backupClipboard(QClipboard *clipboard)
{
    ClipboardBackupData backup;
    if (!clipboard)
        return backup;
    backup.valid = true;
    const QMimeData *data = clipboard->mimeData();
    if (!data)
        return backup;
    if (data->hasText())
        backup.text = data->text();
    if (data->hasImage()) {
        const QVariant value = data->imageData();
        QImage image;
        if (value.canConvert<QImage>())
            image = value.value<QImage>();
        else if (value.canConvert<QPixmap>())
            image = value.value<QPixmap>().toImage();
        if (!image.isNull()) {
            backup.image = image;
            backup.imageSize = image.width() * image.height();
            backup.hasImage = true;
        }
    }
    const QStringList formats = data->formats();
    for (const QString &format : formats) {
        // Qt's own marker of an image it converts on demand (the offered formats carry the
        // bytes) and the selection protocol's own targets are no contents.
        static const QStringList notContents{QStringLiteral("application/x-qt-image"),
                                             QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                             QStringLiteral("SAVE_TARGETS"), QStringLiteral("TIMESTAMP")};
        if (notContents.contains(format))
            continue;
        backup.formats.insert(format, data->data(format));
    }
    return backup;
}

bool isClipboardModified(QClipboard *clipboard, const ClipboardBackupData &backup)
{
    if (!clipboard || !backup.valid)
        return false;
    const ClipboardBackupData now = backupClipboard(clipboard);
    return now.formats != backup.formats;
}

bool restoreClipboard(QClipboard *clipboard, const ClipboardBackupData &backup)
{
    if (!clipboard) {
        QLOG_ERROR() << "无法获取剪贴板对象";
        return false;
    }
    if (!backup.valid) {
        QLOG_ERROR() << "无有效的备份数据";
        return false;
    }
    if (backup.formats.isEmpty()) {
        // Owning it with no format empties it whoever holds it now.
        clipboard->setMimeData(new QMimeData);
        QLOG_DEBUG() << "clipboard restored empty";
        return true;
    }
    auto *data = new QMimeData;
    for (auto it = backup.formats.cbegin(); it != backup.formats.cend(); ++it)
        data->setData(it.key(), it.value());
    clipboard->setMimeData(data);
    QLOG_DEBUG() << "clipboard restored:" << backup.formats.keys() << "bytes" << [&backup] {
        qint64 total = 0;
        for (const QByteArray &bytes : backup.formats)
            total += bytes.size();
        return total;
    }();
    return true;
}

void restoreClipboardLater(const ClipboardBackupData &backup, const ClipboardBackupData &left,
                           std::function<void(const ClipboardBackupData &)> restore)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !restore)
        return;
    QMetaObject::invokeMethod(
        app,
        [backup, left, restore = std::move(restore)]() {
            if (left.valid && isClipboardModified(QGuiApplication::clipboard(), left)) {
                QLOG_INFO() << "clipboard changed after the capture: not restored";
                return;
            }
            restore(backup);
        },
        Qt::QueuedConnection);
}

} // namespace ClipboardMonitor
