#pragma once

#include <QByteArray>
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
    QString text;
    // A snapshot was taken.
    bool valid = false;
};
Q_DECLARE_METATYPE(ClipboardBackupData)

// Snapshot, comparison and restore of the clipboard (its ordinary mode). Every function works
// on GUI-thread objects and must run there.
namespace ClipboardMonitor {

// The clipboard's contents; an empty record (valid false) for a null or empty clipboard.
ClipboardBackupData backupClipboard(QClipboard *clipboard);
// True when the clipboard's text or its formats differ from the snapshot.
bool isClipboardModified(QClipboard *clipboard, const ClipboardBackupData &backup);
// Writes the snapshot back; false for a null clipboard or an invalid snapshot.
bool restoreClipboard(QClipboard *clipboard, const ClipboardBackupData &backup);
// Runs restore with the snapshot on the GUI thread (queued on the application object).
void restoreClipboardLater(const ClipboardBackupData &backup,
                           std::function<void(const ClipboardBackupData &)> restore);

} // namespace ClipboardMonitor
