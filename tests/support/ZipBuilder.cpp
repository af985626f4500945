#include "ZipBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace KelvarinTest {

namespace {

// Reads [{name, data (Base64), kind, mode}] from stdin and writes the archive to argv[1].
const char *const script = R"PY(
import base64, json, sys, zipfile
members = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for m in members:
        info = zipfile.ZipInfo(m["name"], date_time=(2024, 1, 1, 0, 0, 0))
        data = base64.b64decode(m["data"])
        if m["kind"] == "dir":
            info.external_attr = (0o40755 << 16) | 0x10
        elif m["kind"] == "link":
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        else:
            info.create_system = 3
            info.external_attr = (0o100000 | m["mode"]) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, data)
)PY";

} // namespace

bool writeZip(const QString &path, const QList<ZipMember> &members)
{
    QJsonArray list;
    for (const ZipMember &member : members) {
        const char *kind = member.kind == ZipMember::Directory ? "dir"
                           : member.kind == ZipMember::Link    ? "link"
                                                               : "file";
        list.append(QJsonObject{{"name", member.name},
                                {"data", QString::fromLatin1(member.data.toBase64())},
                                {"kind", QLatin1String(kind)},
                                {"mode", member.mode}});
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    if (!python.waitForStarted(15000))
        return false;
    python.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(30000)) {
        python.kill();
        python.waitForFinished();
        return false;
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("makeZip: %s", python.readAllStandardError().constData());
        return false;
    }
    return QFile::exists(path);
}

QByteArray makeZip(const QList<ZipMember> &members)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    if (!dir.isValid() || !writeZip(path, members))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace KelvarinTest
