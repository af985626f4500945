// Feeds a search text (as the bridge passes it) to the file index's query parser and matcher; the
// first byte chooses the regular-expression flag and the page.
#include "FileIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

FileIndex &index()
{
    static QTemporaryDir dir;
    static FileIndex built;
    static const bool ready = [] {
        for (const char *name : {"axb.docx", "Notes.txt", "photo.png", "pack.zip", "sub/song.mp3"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        built.setRoots({dir.path()});
        built.build();
        return true;
    }();
    Q_UNUSED(ready);
    return built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const FileQuery query = FileQuery::parse(text, data[0] & 1);
    qint64 total = 0;
    QString error;
    const QList<SearchResult> results =
        index().query(query, data[0] >> 4, (data[0] >> 1) & 7, &total, &error);
    if (results.size() > total || (!error.isEmpty() && !results.isEmpty()))
        __builtin_trap();
    return 0;
}
