#include "FileSearchTree.h"

#include "config/EngineDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

namespace KelvarinTest {

namespace {

bool touch(const QString &path, const QByteArray &bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool FileSearchTree::build(const QString &home)
{
    tree = home + QStringLiteral("/tree");
    bool ok = true;
    for (const char *name :
         {"axb.docx", "report.docx", "Notes.txt", "slides.pptx", "budget.xlsx", "sub/photo.png", "song.mp3",
          "pack.zip", ".hidden/notes_hidden.txt", "sub/.notes_secret"})
        ok = touch(tree + QLatin1Char('/') + QString::fromLatin1(name), "x") && ok;
    QDir().mkpath(tree + QStringLiteral("/notes_dir"));
    ok = QFile::link(tree + QStringLiteral("/Notes.txt"), tree + QStringLiteral("/link_notes.txt")) && ok;
    ok = QFile::link(tree, tree + QStringLiteral("/sub/loop_notes")) && ok;
    for (const QString &name : pageNames(0, 24))
        ok = touch(tree + QStringLiteral("/pages/") + name) && ok;

    QSettings roots(QFileInfo(EngineDefaults::filePath()).absolutePath() + QStringLiteral("/file_search.ini"),
                    QSettings::IniFormat);
    roots.setValue(QStringLiteral("Search/Roots"), QStringList{tree});
    roots.sync();

    // Installed programs come from the test's own XDG folders only.
    const QString dataDirs = home + QStringLiteral("/xdg-data");
    QDir().mkpath(dataDirs);
    qputenv("XDG_DATA_DIRS", dataDirs.toLocal8Bit());
    icon = home + QStringLiteral("/icon.png");
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ok = image.save(icon, "PNG") && ok;
    const QString apps = home + QStringLiteral("/.local/share/applications/");
    QStringList names{QStringLiteral("Word Viewer"), QStringLiteral("WordPad"), QStringLiteral("Paint")};
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("word tool %1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < names.size(); ++i)
        ok = touch(apps + QStringLiteral("w%1.desktop").arg(i, 2, 10, QLatin1Char('0')),
                   "[Desktop Entry]\nType=Application\nExec=/bin/true\nName=" + names.at(i).toUtf8() +
                       "\nIcon=" + icon.toUtf8() + "\n") &&
             ok;
    return ok;
}

QStringList FileSearchTree::pageNames(int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QStringLiteral("page_%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

} // namespace KelvarinTest
