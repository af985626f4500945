#include "browser/NewWindowRules.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

namespace NewWindowRules {

bool isWebAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

QString ignoreMatch(const QString &ignoreList, const QString &url)
{
    const QStringList items = ignoreList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &item : items) {
        if (!item.isEmpty() && url.contains(item))
            return item;
    }
    return QString();
}

QString fileExtension(const QString &url)
{
    if (url.endsWith(QLatin1Char('/')))
        return QString();
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    return QFileInfo(fileName).suffix();
}

bool isOfficeExtension(const QString &extension)
{
    static const QStringList office{QStringLiteral("pdf"),  QStringLiteral("doc"),  QStringLiteral("xls"),
                                    QStringLiteral("zip"),  QStringLiteral("ppt"),  QStringLiteral("docx"),
                                    QStringLiteral("xlsx"), QStringLiteral("pptx"), QStringLiteral("png")};
    return office.contains(extension, Qt::CaseInsensitive);
}

namespace {

bool pathHasPrefix(const QString &path, const QString &prefix)
{
    if (prefix.isEmpty() || prefix == QLatin1String("/"))
        return true;
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    return path.size() == prefix.size() || prefix.endsWith(QLatin1Char('/')) ||
           path.at(prefix.size()) == QLatin1Char('/');
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

} // namespace

int deviceTabMatch(const QVector<DeviceTab> &tabs, const QString &url)
{
    const QUrl target(url);
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty())
        return -1;
    const QString path = target.path(QUrl::FullyDecoded);
    for (int i = 0; i < tabs.size(); ++i) {
        const DeviceTab &tab = tabs.at(i);
        const QUrl tabUrl(tab.url);
        if (!tabUrl.isValid() || tabUrl.scheme().isEmpty() || tabUrl.host().isEmpty())
            continue;
        if (!sameOrigin(tabUrl, target) || !pathHasPrefix(path, tabUrl.path(QUrl::FullyDecoded)))
            continue;
        if (tab.remark.contains(QLatin1String("winPop"), Qt::CaseInsensitive))
            continue;
        return i;
    }
    return -1;
}

Decision decide(const QString &url, const QString &ignoreList, const QVector<DeviceTab> *tabs)
{
    Decision d;
    const bool web = isWebAddress(url);
    if (web) {
        d.matchedIgnoreItem = ignoreMatch(ignoreList, url);
        if (!d.matchedIgnoreItem.isEmpty()) {
            d.action = Action::OpenExternal;
            return d;
        }
        const QString extension = fileExtension(url);
        if (isOfficeExtension(extension)) {
            d.action = Action::Download;
            d.extension = extension;
            return d;
        }
    }
    if (tabs) {
        d.tabIndex = deviceTabMatch(*tabs, url);
        if (d.tabIndex >= 0) {
            d.action = Action::DeviceTab;
            return d;
        }
    }
    d.action = Action::NewView;
    return d;
}

QRect centredRect(const QRect &available, double share)
{
    const int w = int(available.width() * share);
    const int h = int(available.height() * share);
    return QRect((available.width() - w) / 2, (available.height() - h) / 2, w, h);
}

} // namespace NewWindowRules

namespace DraggableRegionReport {

QString prefix()
{
    return QStringLiteral("kelvarin-draggable-regions:");
}

namespace {

QRegion readRects(const QJsonArray &rects)
{
    constexpr int maxRects = 256;
    constexpr double maxExtent = 1 << 16;
    QRegion region;
    int read = 0;
    for (const QJsonValue &value : rects) {
        if (read++ >= maxRects)
            break;
        const QJsonArray r = value.toArray();
        if (r.size() != 4)
            continue;
        const double x = r.at(0).toDouble(), y = r.at(1).toDouble();
        const double w = r.at(2).toDouble(), h = r.at(3).toDouble();
        if (!(w > 0 && h > 0 && w <= maxExtent && h <= maxExtent && x >= -maxExtent && x <= maxExtent &&
              y >= -maxExtent && y <= maxExtent))
            continue;
        region += QRect(int(x), int(y), int(w), int(h));
    }
    return region;
}

} // namespace

std::optional<Regions> parse(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    return Regions{readRects(object.value(QStringLiteral("drag")).toArray()),
                   readRects(object.value(QStringLiteral("noDrag")).toArray())};
}

} // namespace DraggableRegionReport
