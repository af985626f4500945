#pragma once

#include <QJsonObject>

struct SearchResult;

// The file-search area of the bridge: "everything/search" over the process-wide
// EverythingHelper and "everything/openAiTabWeb", which makes a tab of the main window current.
// One instance registers both methods during static initialisation.
class Handle_Everything
{
public:
    Handle_Everything();

    // A hit as the page takes it: the program form for type 1, the file form otherwise.
    static QJsonObject hitObject(const SearchResult &hit, int type);

    // Longest wait of "everything/openAiTabWeb" for the GUI thread.
    static int openTabTimeoutMs();
    static void setOpenTabTimeoutMs(int milliseconds);
};
