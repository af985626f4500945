// The zip reader over an arbitrary archive, flat and with folders kept.
#include "FuzzSupport.h"
#include "util/ZipReader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString zipPath = KelvarinFuzz::home() + QStringLiteral("/input.zip");
    const QString target = KelvarinFuzz::home() + QStringLiteral("/out");
    QFile file(zipPath);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(KelvarinFuzz::bytes(data, size));
    file.close();
    for (bool keepFolders : {false, true}) {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        ZipReader::Options options;
        options.keepFolders = keepFolders;
        options.maxEntryBytes = 1 << 20;
        options.maxTotalBytes = 4 << 20;
        ZipReader::extract(zipPath, target, options);
    }
    QList<ZipReader::Entry> entries;
    ZipReader::listEntries(zipPath, &entries);
    return 0;
}
