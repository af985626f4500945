#include "TestMain.h"
#include "ZipBuilder.h"
#include "util/ZipReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(QList<KelvarinTest::ZipMember>)

namespace {

// Every file below the folder as "relative path=content", sorted.
QStringList tree(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files << QDir(folder).relativeFilePath(path) + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    files.sort();
    return files;
}

} // namespace

// The program's zip reader: entry checks, both layouts, limits and damaged archives.
class TestZipReader : public QObject
{
    Q_OBJECT

private slots:
    void safeEntryPath_data();
    void safeEntryPath();
    void extract_data();
    void extract();
    void listsEntries();
    void readsOneFile_data();
    void readsOneFile();
    void sizeLimits_data();
    void sizeLimits();
    void entryLimit_data();
    void entryLimit();
    void unreadableArchives_data();
    void unreadableArchives();
    void replacesExistingFileWhole();
    void executeBits_data();
    void executeBits();
};

void TestZipReader::safeEntryPath_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("flat");
    QTest::addColumn<QString>("kept");

    QTest::newRow("top-level") << "b.png"
                               << "b.png"
                               << "b.png";
    QTest::newRow("nested") << "a/x.png"
                            << "x.png"
                            << "a/x.png";
    QTest::newRow("backslashes") << "a\\b\\c.png"
                                 << "c.png"
                                 << "a/b/c.png";
    QTest::newRow("parent first") << "../evil.png"
                                  << "evil.png"
                                  << "";
    QTest::newRow("parent inside") << "a/../../evil.png"
                                   << "evil.png"
                                   << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "passwd"
                              << "";
    QTest::newRow("drive") << "C:/x.png"
                           << "x.png"
                           << "";
    QTest::newRow("parent last") << "a/.."
                                 << ""
                                 << "";
    QTest::newRow("dot") << "./a.png"
                         << "a.png"
                         << "";
    QTest::newRow("colon in name") << "a/b:stream"
                                   << ""
                                   << "";
    QTest::newRow("control character") << QString("a\nb.png") << ""
                                       << "";
    QTest::newRow("doubled slashes") << "a//b.png"
                                     << "b.png"
                                     << "a/b.png";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestZipReader::safeEntryPath()
{
    QFETCH(QString, entry);
    QFETCH(QString, flat);
    QFETCH(QString, kept);
    QCOMPARE(ZipReader::safeEntryPath(entry, false), flat);
    QCOMPARE(ZipReader::safeEntryPath(entry, true), kept);
}

void TestZipReader::extract_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<bool>("keepFolders");
    QTest::addColumn<QStringList>("expected");

    const QList<ZipMember> hostile{
        ZipMember::directory("a/"),
        ZipMember::file("a/x.png", "x"),
        ZipMember::file("b.png", "b"),
        ZipMember::file("../up.png", "up"),
        ZipMember::file("/abs/root.png", "root"),
        ZipMember::link("link.png", "/etc/passwd"),
        ZipMember::file("empty.png", ""),
    };
    QTest::newRow("flat: nested, parent and absolute land flat; links and folders are passed over")
        << hostile << false << QStringList{"b.png=b", "empty.png=", "root.png=root", "up.png=up", "x.png=x"};
    QTest::newRow("folders kept: parent and absolute entries are refused")
        << hostile << true << QStringList{"a/x.png=x", "b.png=b", "empty.png="};
    QTest::newRow("flat: a later entry of the same name wins")
        << QList<ZipMember>{ZipMember::file("one/same.txt", "first"),
                            ZipMember::file("two/same.txt", "second")}
        << false << QStringList{"same.txt=second"};
    QTest::newRow("folders kept: deep folders are made")
        << QList<ZipMember>{ZipMember::file("p/q/r/s.txt", "deep")} << true
        << QStringList{"p/q/r/s.txt=deep"};
    QTest::newRow("UTF-8 names") << QList<ZipMember>{ZipMember::file(QString::fromUtf8("图片/鼠标.png"), "m")}
                                 << false << QStringList{QString::fromUtf8("鼠标.png=m")};
}

void TestZipReader::extract()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(bool, keepFolders);
    QFETCH(QStringList, expected);

    QTemporaryDir work;
    const QString zipPath = work.filePath("package.zip");
    QVERIFY(writeZip(zipPath, members));
    const QString target = work.filePath("out/inner");
    QVERIFY(QDir().mkpath(target));

    ZipReader::Options options;
    options.keepFolders = keepFolders;
    const ZipReader::Result result = ZipReader::extract(zipPath, target, options);
    QVERIFY(result.opened);
    QVERIFY2(result.complete, qPrintable(result.error));
    QCOMPARE(tree(target), expected);
    // Nothing lands beside the target folder.
    QCOMPARE(QDir(work.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"inner"});
    QCOMPARE(result.written.size(), expected.size());
}

void TestZipReader::listsEntries()
{
    QTemporaryDir work;
    const QString zipPath = work.filePath("list.zip");
    QVERIFY(writeZip(zipPath, {ZipMember::directory("d/"), ZipMember::file("d/f.txt", "12345"),
                               ZipMember::link("l", "f.txt")}));
    QList<ZipReader::Entry> entries;
    QVERIFY(ZipReader::listEntries(zipPath, &entries));
    QCOMPARE(entries.size(), 3);
    QVERIFY(entries.at(0).isDir);
    QCOMPARE(entries.at(1).path, QString("d/f.txt"));
    QCOMPARE(entries.at(1).size, 5);
    QVERIFY(!entries.at(1).isDir && !entries.at(1).isLink);
    QVERIFY(entries.at(2).isLink);
}

// The first matching regular file at a safe path is read in memory; links, folders and unsafe
// paths never match.
void TestZipReader::readsOneFile_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QByteArray>("expected"); // null: nothing read

    QTest::newRow("first match") << QList<ZipMember>{ZipMember::file("a.txt", "a"),
                                                     ZipMember::file("x/M.json", "one"),
                                                     ZipMember::file("y/m.json", "two")}
                                 << qint64(0) << QByteArray("one");
    QTest::newRow("empty file") << QList<ZipMember>{ZipMember::file("m.json", "")} << qint64(0)
                                << QByteArray("");
    QTest::newRow("link and unsafe paths passed over")
        << QList<ZipMember>{ZipMember::link("m.json", "/etc/passwd"), ZipMember::file("../m.json", "out"),
                            ZipMember::file("/abs/m.json", "abs"), ZipMember::directory("d/m.json/"),
                            ZipMember::file("ok/m.json", "ok")}
        << qint64(0) << QByteArray("ok");
    QTest::newRow("none") << QList<ZipMember>{ZipMember::file("a.txt", "a")} << qint64(0) << QByteArray();
    QTest::newRow("over the limit") << QList<ZipMember>{ZipMember::file("m.json", QByteArray(100, 'x'))}
                                    << qint64(99) << QByteArray();
}

void TestZipReader::readsOneFile()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(qint64, maxBytes);
    QFETCH(QByteArray, expected);
    QTemporaryDir work;
    const QString zipPath = work.filePath("read.zip");
    QVERIFY(writeZip(zipPath, members));
    QByteArray data;
    QString error;
    const bool found = ZipReader::readFile(
        zipPath,
        [](const QString &path) { return path.endsWith(QLatin1String("m.json"), Qt::CaseInsensitive); },
        &data, maxBytes, &error);
    QCOMPARE(found, !expected.isNull());
    QCOMPARE(data, expected);
    QCOMPARE(error.isEmpty(), found);
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"read.zip"});
}

void TestZipReader::sizeLimits_data()
{
    QTest::addColumn<qint64>("maxEntry");
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("complete");

    QTest::newRow("no limits") << qint64(0) << qint64(0) << QStringList{"a.bin", "b.bin", "c.bin"} << true;
    QTest::newRow("entry limit stops at the large entry")
        << qint64(150000) << qint64(0) << QStringList{"a.bin"} << false;
    QTest::newRow("total limit stops when the sum is exceeded")
        << qint64(0) << qint64(250000) << QStringList{"a.bin"} << false;
}

void TestZipReader::sizeLimits()
{
    QFETCH(qint64, maxEntry);
    QFETCH(qint64, maxTotal);
    QFETCH(QStringList, expected);
    QFETCH(bool, complete);

    QTemporaryDir work;
    const QString zipPath = work.filePath("bomb.zip");
    // Zeros compress to almost nothing: the limits count unpacked bytes.
    QVERIFY(writeZip(zipPath, {ZipMember::file("a.bin", QByteArray(100000, '\0')),
                               ZipMember::file("b.bin", QByteArray(200000, '\0')),
                               ZipMember::file("c.bin", QByteArray(10, '\0'))}));
    ZipReader::Options options;
    options.maxEntryBytes = maxEntry;
    options.maxTotalBytes = maxTotal;
    const ZipReader::Result result = ZipReader::extract(zipPath, work.path(), options);
    QCOMPARE(result.complete, complete);
    QStringList files = QDir(work.path()).entryList({"*.bin"}, QDir::Files);
    QCOMPARE(files, expected);
    // The entry stopped at a limit leaves no partial file under any name.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).filter("bin."), QStringList());
    if (!complete)
        QVERIFY(result.error.contains("size limit"));
}

void TestZipReader::entryLimit_data()
{
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("complete");
    QTest::newRow("no limit") << 0 << QStringList{"a", "b", "c", "d", "e"} << true;
    QTest::newRow("as many as entries") << 6 << QStringList{"a", "b", "c", "d", "e"} << true;
    // The folder entry counts too.
    QTest::newRow("over the limit: nothing past it") << 3 << QStringList{"a", "b"} << false;
}

// Empty entries pass every byte limit: their number has a limit of its own.
void TestZipReader::entryLimit()
{
    QFETCH(int, maxEntries);
    QFETCH(QStringList, expected);
    QFETCH(bool, complete);
    QTemporaryDir work;
    const QString zipPath = work.filePath("many.zip");
    QVERIFY(writeZip(zipPath, {ZipMember::file("a", QByteArray()), ZipMember::directory("dir/"),
                               ZipMember::file("b", QByteArray()), ZipMember::file("c", QByteArray()),
                               ZipMember::file("d", QByteArray()), ZipMember::file("e", QByteArray())}));
    QTemporaryDir out;
    ZipReader::Options options;
    options.maxEntries = maxEntries;
    options.maxTotalBytes = 1000;
    const ZipReader::Result result = ZipReader::extract(zipPath, out.path(), options);
    QCOMPARE(result.complete, complete);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name), expected);
    QCOMPARE(result.written.size(), expected.size());
    if (!complete)
        QVERIFY(result.error.contains("entry limit"));
}

void TestZipReader::unreadableArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opened");

    // Bytes that do not compress, so the entry's data is long enough to damage.
    QByteArray noise(4000, '\0');
    quint32 state = 12345;
    for (char &c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const QByteArray good = makeZip({ZipMember::file("a.txt", noise)});
    QVERIFY(!good.isEmpty());
    QByteArray damaged = good;
    // Corrupt the stored data of the entry (after the 30-byte local header and its name).
    for (int i = 100; i < 140; ++i)
        damaged[i] = static_cast<char>(damaged.at(i) ^ 0x5a);
    QTest::newRow("not a zip") << QByteArray("plain text, not an archive") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("truncated") << good.left(good.size() / 2) << false;
    QTest::newRow("damaged data") << damaged << true;
}

void TestZipReader::unreadableArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opened);

    QTemporaryDir work;
    const QString zipPath = work.filePath("broken.zip");
    QFile file(zipPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString target = work.filePath("out");
    QVERIFY(QDir().mkpath(target));
    const ZipReader::Result result = ZipReader::extract(zipPath, target, ZipReader::Options());
    QCOMPARE(result.opened, opened);
    QVERIFY(!result.complete);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(tree(target), QStringList());
}

void TestZipReader::replacesExistingFileWhole()
{
    QTemporaryDir work;
    const QString zipPath = work.filePath("p.zip");
    QVERIFY(writeZip(zipPath, {ZipMember::file("img.png", "new content")}));
    QFile old(work.filePath("img.png"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("a much longer old content that must not survive in part");
    old.close();
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(old.setPermissions(mode));
    QVERIFY(ZipReader::extract(zipPath, work.path(), ZipReader::Options()).complete);
    QCOMPARE(tree(work.path()).filter("img.png"), QStringList{"img.png=new content"});
    // Replaced, the file keeps its permissions.
    QCOMPARE(QFile::permissions(work.filePath("img.png")) & 0x7077, mode);
}

void TestZipReader::executeBits_data()
{
    QTest::addColumn<int>("entryMode");
    QTest::addColumn<bool>("option");
    QTest::addColumn<int>("existingMode"); // -1: a new file
    QTest::addColumn<int>("expected");

    QTest::newRow("executable entry") << 0755 << true << -1 << 0755;
    QTest::newRow("entry without execute bits stays without") << 0644 << true << -1 << 0644;
    QTest::newRow("owner only") << 0744 << true << -1 << 0744;
    QTest::newRow("setuid, setgid, sticky and write bits are not taken") << 07777 << true << -1 << 0755;
    QTest::newRow("existing target keeps its mode plus the execute bits") << 0755 << true << 0600 << 0711;
    QTest::newRow("existing target without execute bits in the entry") << 0644 << true << 0640 << 0640;
    QTest::newRow("without the option no execute bits") << 0755 << false << -1 << 0644;
}

void TestZipReader::executeBits()
{
    QFETCH(int, entryMode);
    QFETCH(bool, option);
    QFETCH(int, existingMode);
    QFETCH(int, expected);

    const mode_t previousMask = ::umask(022);
    QTemporaryDir work;
    const QString zipPath = work.filePath("p.zip");
    QVERIFY(writeZip(zipPath, {ZipMember::file("bin/tool", "#!/bin/sh\n", entryMode)}));
    const QString target = work.filePath("out");
    const QString file = target + "/bin/tool";
    QVERIFY(QDir().mkpath(target + "/bin"));
    if (existingMode >= 0) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(existingMode)) == 0);
    }
    ZipReader::Options options;
    options.keepFolders = true;
    options.executeBits = option;
    const ZipReader::Result result = ZipReader::extract(zipPath, target, options);
    ::umask(previousMask);
    QVERIFY2(result.complete, qPrintable(result.error));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
    QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(expected, 8));
}

KELVARIN_TEST_MAIN(TestZipReader)
#include "tst_app_zipreader.moc"
