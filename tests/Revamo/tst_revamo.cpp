#include "TestMain.h"
#include "ZipBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>

Q_DECLARE_METATYPE(KelvarinTest::ZipMember)

using namespace KelvarinTest;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A program that writes its tag into started.txt beside itself.
QByteArray programScript(const QByteArray &tag)
{
    return "#!/bin/sh\necho " + tag + " > \"$(dirname \"$0\")/started.txt\"\n";
}

} // namespace

// The updater end to end, in a temporary program folder that keeps its data beside it.
class TestRevamo : public QObject
{
    Q_OBJECT
private slots:
    void localUpdate_data();
    void localUpdate();
    void refusesOtherCommands();
};

void TestRevamo::localUpdate_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<bool>("rightDigest");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("startedTag");
    QTest::addColumn<QString>("runs"); // a file the update installs that must run, exit code 0

    const QList<ZipMember> good{ZipMember::file("Zarn", programScript("new")),
                                ZipMember::file("res/data.txt", "data-2")};
    QTest::newRow("installed") << good << true << 0 << QByteArray("new") << QString();
    QTest::newRow("digest mismatch") << good << false << 2 << QByteArray("old") << QString();
    const QByteArray converter("#!/bin/sh\nexit 0\n");
    QTest::newRow("new executable") << (QList<ZipMember>{ZipMember::file("Zarn", programScript("new"), 0755),
                                                         ZipMember::file("bin/conv", converter, 0755),
                                                         ZipMember::file("res/data.txt", "data-2")})
                                    << true << 0 << QByteArray("new") << QStringLiteral("bin/conv");
    QTest::newRow("setuid entry") << (QList<ZipMember>{ZipMember::file("Zarn", programScript("new")),
                                                       ZipMember::file("bin/tool", converter, 04777)})
                                  << true << 0 << QByteArray("new") << QStringLiteral("bin/tool");
    QTest::newRow("unsafe entry") << (QList<ZipMember>{ZipMember::file("../escaped.txt", "x"),
                                                       ZipMember::link("res/data.txt", "/etc/passwd"),
                                                       ZipMember::file("Zarn", programScript("new"))})
                                  << true << 0 << QByteArray("new") << QString();
    QTest::newRow("damaged archive") << (QList<ZipMember>{}) << true << 2 << QByteArray("old") << QString();
}

void TestRevamo::localUpdate()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(bool, rightDigest);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, startedTag);
    QFETCH(QString, runs);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("program"));
    const QString program = folder + QStringLiteral("/Zarn");
    QVERIFY(writeFile(folder + QStringLiteral("/config/kelvarin.ini"), "[Setting]\n"));
    QVERIFY(writeFile(program, programScript("old")));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(folder + QStringLiteral("/res/data.txt"), "data-1"));

    const QString package = folder + QStringLiteral("/Cache/Zarn-win-3.0.0.zip");
    QByteArray bytes = members.isEmpty() ? QByteArray("PK\x03\x04 not a zip") : makeZip(members);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(writeFile(package, bytes));
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(rightDigest ? bytes : QByteArray("x"), QCryptographicHash::Md5).toHex());
    const QString record = folder + QStringLiteral("/config/upgrade_package.json");
    QVERIFY(writeFile(record, QJsonDocument(QJsonObject{{"version", "3.0.0"},
                                                        {"package_file", package},
                                                        {"md5", digest},
                                                        {"handed_over", true}})
                                  .toJson()));

    QProcess updater;
    updater.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Revamo"),
                  {QStringLiteral("do_local_update"), program});
    QVERIFY(updater.waitForFinished(60000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), exitCode);

    // The program was started again, the new one when installed; the record is gone either way.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + QStringLiteral("/started.txt")).size() > 0, 15000);
    QCOMPARE(readAll(folder + QStringLiteral("/started.txt")).trimmed(), startedTag);
    QVERIFY(!QFileInfo::exists(record));
    QVERIFY(QFileInfo(program).isExecutable());
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/.revamo-staging")));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("escaped.txt"))));
    const bool bringsData = std::any_of(members.cbegin(), members.cend(), [](const ZipMember &member) {
        return member.kind == ZipMember::File && member.name == QLatin1String("res/data.txt");
    });
    const QByteArray data = readAll(folder + QStringLiteral("/res/data.txt"));
    QCOMPARE(data, QByteArray(exitCode == 0 && bringsData ? "data-2" : "data-1"));

    if (runs.isEmpty())
        return;
    // Installed with the entry's execute bits and nothing more: no setuid, setgid, group or
    // world write.
    const QString installed = folder + QLatin1Char('/') + runs;
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(installed).constData(), &info) == 0);
    QVERIFY2((info.st_mode & 07022) == 0, qPrintable(QString::number(info.st_mode & 07777, 8)));
    QProcess converter;
    converter.start(installed, QStringList());
    QVERIFY2(converter.waitForFinished(30000), qPrintable(converter.errorString()));
    QCOMPARE(converter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(converter.exitCode(), 0);
}

void TestRevamo::refusesOtherCommands()
{
    QProcess updater;
    updater.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Revamo"),
                  {QStringLiteral("install"), QStringLiteral("/bin/true")});
    QVERIFY(updater.waitForFinished(60000));
    QCOMPARE(updater.exitCode(), 64);
}

KELVARIN_TEST_MAIN(TestRevamo)
#include "tst_revamo.moc"
