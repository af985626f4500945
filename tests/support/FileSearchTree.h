#pragma once

#include <QString>
#include <QStringList>

namespace KelvarinTest {

// The folder tree the file search indexes in tests, and the installed programs it finds.
//
// Below home: "tree" with axb.docx, report.docx, Notes.txt, slides.pptx, budget.xlsx,
// sub/photo.png, song.mp3, pack.zip (one byte each), hidden entries (.hidden/notes_hidden.txt,
// sub/.notes_secret), the folder notes_dir, the links link_notes.txt and sub/loop_notes, and
// pages/page_00.txt ... page_24.txt (empty). The search roots (file_search.ini beside the engine
// defaults) name the tree. XDG_DATA_DIRS becomes an empty folder; the user's applications
// folder holds "Word Viewer", "WordPad", "Paint" and "word tool 01" ... "word tool 20", each
// with the icon "icon.png" (16 x 8) below home.
struct FileSearchTree
{
    QString tree;
    QString icon;

    // False when a file could not be written.
    bool build(const QString &home);
    // "page_<from>.txt" ... "page_<to>.txt", two digits.
    static QStringList pageNames(int from, int to);
};

} // namespace KelvarinTest
