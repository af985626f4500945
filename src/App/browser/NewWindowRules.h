#pragma once

#include "device/ProductInfo.h"

#include <QRect>
#include <QRegion>
#include <QString>
#include <QVector>

#include <optional>

// What a web view does with a page's request for a new window, decided from the address alone.
namespace NewWindowRules {

enum class Action
{
    OpenExternal, // the system's browser (ignore list)
    Download,     // an office file, saved through the view's Download
    DeviceTab,    // handed to the main window's device tab
    NewView       // a new top-level web view
};

struct Decision
{
    Action action = Action::NewView;
    QString matchedIgnoreItem; // OpenExternal
    QString extension;         // Download
    int tabIndex = -1;         // DeviceTab: index into the tab list
};

// Only http and https addresses with a host may leave the browser (system browser, Download).
bool isWebAddress(const QString &url);

// The first non-empty item of the ";"-separated list that the address contains
// (case-sensitive); empty when none does.
QString ignoreMatch(const QString &ignoreList, const QString &url);

// The suffix of the address's last "/"-segment (a query string stays part of it); empty for an
// address ending in "/".
QString fileExtension(const QString &url);

// pdf, doc, xls, zip, ppt, docx, xlsx, pptx or png, in any letter case.
bool isOfficeExtension(const QString &extension);

// The first tab, in list order, whose address has the scheme, host and port of the address and
// whose path is a prefix of the address's path (whole segments, letter case ignored), passing
// over tabs whose remark holds "winPop"; -1 when none. Tabs without scheme or host never match.
int deviceTabMatch(const QVector<DeviceTab> &tabs, const QString &url);

// The whole decision, in the order: ignore list, office download, device tab, new view.
Decision decide(const QString &url, const QString &ignoreList, const QVector<DeviceTab> *tabs);

// A rectangle of share × the size of available, centred in it (at its origin's offset 0).
QRect centredRect(const QRect &available, double share);

} // namespace NewWindowRules

// The report of a page's draggable regions that the view's injected script sends: a prefix,
// then a JSON object {"drag": [...], "noDrag": [...]} of [x, y, width, height] rectangles in
// view coordinates.
namespace DraggableRegionReport {

struct Regions
{
    QRegion drag;
    QRegion noDrag;
};

// The console message prefix that marks a report.
QString prefix();
// Reads a report's JSON text (after the prefix). Null when it is not a report; rectangles with
// non-positive or oversized extents are left out; at most 256 rectangles per list are read.
std::optional<Regions> parse(const QString &json);

} // namespace DraggableRegionReport
