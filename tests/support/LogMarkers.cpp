#include "LogMarkers.h"

#include "LogCapture.h"

namespace KelvarinTest {
namespace LogMarkers {

QString token()
{
    return QStringLiteral("devtok-LOGMARK-51f0c2");
}

QString secret()
{
    return QStringLiteral("pw-LOGMARK-9c2e7a");
}

QString sentence()
{
    return QStringLiteral("董事会决定下季度裁员百分之二十");
}

QString translation()
{
    return QStringLiteral("The board decided LOGMARK cuts");
}

QString secretsText()
{
    return QStringLiteral("token=%1 \"password\": \"%2\" Authorization: Bearer %2").arg(token(), secret());
}

QStringList all()
{
    return {token(), secret(), sentence(), translation()};
}

QStringList leaks(const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        for (const QString &marker : all()) {
            if (line.contains(marker)) {
                found << line;
                break;
            }
        }
    }
    return found;
}

QStringList leaks(const LogCapture &log)
{
    return leaks(log.lines());
}

} // namespace LogMarkers
} // namespace KelvarinTest
