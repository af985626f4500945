#include "logic/businessLogic/ClipboardMonitor.h"

#include "QsLog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

namespace ClipboardMonitor {

namespace {
quint64 s_changes = 0;
QPointer<QClipboard> s_counted;
} // namespace

quint64 changeCount()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && s_counted != clipboard) {
        s_counted = clipboard;
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++s_changes;
        });
    }
    return s_changes;
}

ClipboardBackupData changeMark()
{
    ClipboardBackupData mark;
    mark.valid = true;
    mark.changeCount = changeCount();
    return mark;
}

bool changedSince(const ClipboardBackupData &mark)
{
    return mark.valid && changeCount() != mark.changeCount;
}

ClipboardBackupData backupClipboard(QClipboard *clipboard)
{
    ClipboardBackupData backup;
    if (!clipboard)
        return backup;
    backup.valid = true;
    backup.changeCount = changeCount();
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

namespace {

// Whether the formats carry an image's bytes: otherwise the image was set in this process and
// lives only as the image itself.
bool hasImageFormat(const QMap<QString, QByteArray> &formats)
{
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("image/")))
            return true;
    }
    return false;
}

bool isOwnImage(const ClipboardBackupData &data)
{
    return data.hasImage && !hasImageFormat(data.formats);
}

bool differs(const ClipboardBackupData &now, const ClipboardBackupData &backup)
{
    if (now.formats != backup.formats || isOwnImage(now) != isOwnImage(backup))
        return true;
    // An in-process image offers no bytes: compared as an image.
    return isOwnImage(backup) && now.image != backup.image;
}

} // namespace

bool isClipboardModified(QClipboard *clipboard, const ClipboardBackupData &backup)
{
    if (!clipboard || !backup.valid)
        return false;
    return differs(backupClipboard(clipboard), backup);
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
    const bool ownImage = isOwnImage(backup);
    if (ownImage && backup.image.isNull()) {
        QLOG_ERROR() << "剪贴板恢复失败: the snapshot's image is missing";
        return false;
    }
    if (backup.formats.isEmpty() && !ownImage) {
        // Owning it with no format empties it whoever holds it now.
        clipboard->setMimeData(new QMimeData);
        QLOG_DEBUG() << "clipboard restored empty";
        return true;
    }
    auto *data = new QMimeData;
    for (auto it = backup.formats.cbegin(); it != backup.formats.cend(); ++it)
        data->setData(it.key(), it.value());
    // An image set in this process is offered again as an image, converted on demand.
    if (ownImage)
        data->setImageData(backup.image);
    clipboard->setMimeData(data);
    if (differs(backupClipboard(clipboard), backup)) {
        QLOG_ERROR() << "剪贴板恢复失败:" << backup.formats.keys();
        return false;
    }
    QLOG_DEBUG() << "clipboard restored:" << backup.formats.keys() << "image" << ownImage << "bytes"
                 << [&backup] {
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
            if (changedSince(left)) {
                QLOG_INFO() << "clipboard changed after the capture: not restored";
                return;
            }
            restore(backup);
        },
        Qt::QueuedConnection);
}

} // namespace ClipboardMonitor
