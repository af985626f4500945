#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace KelvarinTest {

// One member of a test archive.
struct ZipMember
{
    enum Kind
    {
        File,
        Directory,
        Link // a Unix symbolic link whose target is data
    };
    QString name; // stored as given: "../x", "/abs/x", "a\\b" are kept
    QByteArray data;
    Kind kind = File;
    int mode = 0644; // a file's Unix permission bits (with setuid, setgid and sticky)

    static ZipMember file(const QString &name, const QByteArray &data, int mode = 0644)
    {
        return {name, data, File, mode};
    }
    static ZipMember directory(const QString &name) { return {name, QByteArray(), Directory}; }
    static ZipMember link(const QString &name, const QByteArray &target) { return {name, target, Link}; }
};

// Writes a deflated zip archive with python3's zipfile module; the bytes, empty on failure.
QByteArray makeZip(const QList<ZipMember> &members);
// The same, written to path; false on failure.
bool writeZip(const QString &path, const QList<ZipMember> &members);

} // namespace KelvarinTest
