#include "logic/businessLogic/ClipboardMonitor.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>

namespace ClipboardMonitor {

ClipboardBackupData backupClipboard(QClipboard *clipboard)
{
    ClipboardBackupData backup;
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || data->formats().isEmpty())
        return backup;
    backup.valid = true;
    if (data->hasText())
        backup.text = data->text();
    const QStringList formats = data->formats();
    for (const QString &format : formats)
        backup.formats.insert(format, data->data(format));
    return backup;
}

bool isClipboardModified(QClipboard *clipboard, const ClipboardBackupData &backup)
{
    if (!clipboard)
        return false;
    const ClipboardBackupData now = backupClipboard(clipboard);
    return now.text != backup.text || now.formats.keys() != backup.formats.keys();
}

bool restoreClipboard(QClipboard *clipboard, const ClipboardBackupData &backup)
{
    if (!clipboard || !backup.valid)
        return false;
    auto *data = new QMimeData;
    for (auto it = backup.formats.cbegin(); it != backup.formats.cend(); ++it)
        data->setData(it.key(), it.value());
    if (!backup.text.isEmpty() && !data->hasText())
        data->setText(backup.text);
    clipboard->setMimeData(data);
    return true;
}

void restoreClipboardLater(const ClipboardBackupData &backup,
                           std::function<void(const ClipboardBackupData &)> restore)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !restore)
        return;
    QMetaObject::invokeMethod(
        app, [backup, restore = std::move(restore)]() { restore(backup); }, Qt::QueuedConnection);
}

} // namespace ClipboardMonitor
