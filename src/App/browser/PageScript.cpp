#include "browser/PageScript.h"

#include <QUrl>

namespace PageScript {

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0x2028:
        case 0x2029:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            // "<" too, so that a script text never closes an enclosing script element.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<'))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString forPage(const QUrl &page, const QString &code)
{
    if (!page.isValid() || page.scheme().isEmpty())
        return QStringLiteral("false");
    const QString scheme = page.scheme().toLower();
    // location.host: the host in ASCII, an IPv6 address in brackets, the port unless the default.
    QString host = page.host(QUrl::EncodeUnicode).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int defaultPort = scheme == QLatin1String("http") || scheme == QLatin1String("ws")     ? 80
                            : scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443
                                                                                                 : -1;
    if (page.port() != -1 && page.port() != defaultPort)
        host += QLatin1Char(':') + QString::number(page.port());
    QString check = QStringLiteral("location.protocol !== '%1' || location.host !== '%2'")
                        .arg(escape(scheme + QLatin1Char(':')), escape(host));
    if (host.isEmpty())
        check += QStringLiteral(" || location.pathname !== '%1'").arg(escape(page.path(QUrl::FullyEncoded)));
    return QStringLiteral("(function () {\nif (%1) return false;\n%2\n;return true;\n})()").arg(check, code);
}

} // namespace PageScript
