#pragma once

#include <QString>

// Per-view browser settings handed to a new page view. The browser's language list is the shared
// profile's (BrowserContext); a view keeps its own list for the pages that ask for it.
struct CefSetting
{
    QString acceptLanguageList;
};
