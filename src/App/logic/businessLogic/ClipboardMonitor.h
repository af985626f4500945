#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <functional>

class QClipboard;

// A snapshot of the clipboard that can be written back.
struct ClipboardBackupData
{
    // Every format the clipboard offered, with its bytes.
    QMap<QString, QByteArray> formats;
    // Width x height of the clipboard's image in pixels; 0 without one.
    int imageSize = 0;
    QString text;
    // A snapshot was taken (also of an empty clipboard).
    bool valid = false;
    // The clipboard's image (an image, not a pixmap: the record crosses threads).
    QImage image;
    bool hasImage = false;
    // The clipboard's change count when the snapshot was taken (see changeCount).
    quint64 changeCount = 0;
};
Q_DECLARE_METATYPE(ClipboardBackupData)

// Snapshot, comparison and restore of the clipboard (its ordinary mode). Every function works
// on GUI-thread objects and must run there.
namespace ClipboardMonitor {

// How many change notices the clipboard (ordinary mode) gave since the first call: a change by
// this or another process, seen without fetching any bytes.
quint64 changeCount();
// A valid record of the change count alone, without contents: for changedSince.
ClipboardBackupData changeMark();
// True when the clipboard changed after the snapshot or mark was taken; false for an invalid one.
bool changedSince(const ClipboardBackupData &mark);
// The clipboard's contents; valid and empty for an empty clipboard, invalid for a null one.
ClipboardBackupData backupClipboard(QClipboard *clipboard);
// True when the clipboard's formats or any format's bytes differ from the snapshot, or, for an
// image set in this process (which offers no bytes), the image; false for an invalid snapshot
// or a null clipboard.
bool isClipboardModified(QClipboard *clipboard, const ClipboardBackupData &backup);
// Writes every format of the snapshot back in one MIME object, an image set in this process as
// that image (an empty snapshot empties the clipboard); false, with an error line, for a null
// clipboard, an invalid snapshot, or one that cannot be put back ("剪贴板恢复失败").
bool restoreClipboard(QClipboard *clipboard, const ClipboardBackupData &backup);
// Runs restore with the snapshot on the GUI thread (queued on the application object), only
// while the clipboard gave no change notice since left (a snapshot or changeMark taken when the
// capture had ended): a copy the user made after the capture is kept. An invalid left restores
// unconditionally.
void restoreClipboardLater(const ClipboardBackupData &backup, const ClipboardBackupData &left,
                           std::function<void(const ClipboardBackupData &)> restore);

} // namespace ClipboardMonitor
