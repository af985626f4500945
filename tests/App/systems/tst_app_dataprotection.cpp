#include "TestMain.h"
#include "systems/linux/KeyFileDataProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void writeKey(const QString &path, const QByteArray &key, QFileDevice::Permissions mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(key);
    f.close();
    QVERIFY(QFile::setPermissions(path, mode));
}

} // namespace

class TestDataProtection : public QObject
{
    Q_OBJECT
private slots:
    void roundTripWithNewKeyFile()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + QStringLiteral("/config/user.key");
        const mode_t oldMask = ::umask(0);
        KeyFileDataProtection protection(keyPath);
        const QByteArray plain = QByteArrayLiteral("host:1:user:pässword");
        const QByteArray blob = protection.protect(plain);
        ::umask(oldMask);

        QVERIFY(!blob.isEmpty());
        QVERIFY(!blob.contains("user"));
        QVERIFY(protection.looksProtected(blob));
        QCOMPARE(modeOf(keyPath), 0600);
        QCOMPARE(QFileInfo(keyPath).size(), qint64(KeyFileDataProtection::KeySize));
        QCOMPARE(QDir(dir.path() + QStringLiteral("/config")).entryList(QDir::Files | QDir::Hidden).size(),
                 1);

        // Another object on the same key file opens it; the empty text round-trips too.
        KeyFileDataProtection again(keyPath);
        QByteArray opened;
        QVERIFY(again.unprotect(blob, &opened));
        QCOMPARE(opened, plain);
        QVERIFY(again.unprotect(again.protect(QByteArray()), &opened));
        QCOMPARE(opened, QByteArray());
    }

    void rejectsWhatItCannotOpen()
    {
        QTemporaryDir dir;
        KeyFileDataProtection mine(dir.path() + QStringLiteral("/a.key"));
        KeyFileDataProtection theirs(dir.path() + QStringLiteral("/b.key"));
        const QByteArray blob = mine.protect("secret");
        QByteArray opened = "unchanged";

        QVERIFY(!theirs.unprotect(blob, &opened));
        QByteArray flipped = blob;
        flipped[8] = char(flipped.at(8) ^ 0x40);
        QVERIFY(!mine.unprotect(flipped, &opened));
        QVERIFY(!mine.unprotect(blob.left(blob.size() - 1), &opened));
        QVERIFY(!mine.unprotect("host:1:user:pw", &opened));
        QVERIFY(!mine.looksProtected("host:1:user:pw"));
        QCOMPARE(opened, QByteArray("unchanged"));
    }

    void unprotectDoesNotMakeAKey()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + QStringLiteral("/user.key");
        KeyFileDataProtection protection(keyPath);
        QVERIFY(!protection.unprotect(QByteArray("KDP1") + QByteArray(40, '\0'), nullptr));
        QVERIFY(!QFileInfo::exists(keyPath));
    }

    void restrictsAnOpenKeyFile()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + QStringLiteral("/user.key");
        writeKey(keyPath, QByteArray(32, 'k'), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        KeyFileDataProtection protection(keyPath);
        QVERIFY(!protection.protect("x").isEmpty());
        QCOMPARE(modeOf(keyPath), 0600);
    }

    void leavesADamagedKeyFileAlone()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + QStringLiteral("/user.key");
        writeKey(keyPath, QByteArray(7, 'k'), QFile::ReadOwner | QFile::WriteOwner);
        KeyFileDataProtection protection(keyPath);
        QVERIFY(protection.protect("x").isEmpty());
        QCOMPARE(QFileInfo(keyPath).size(), qint64(7));

        const QString linkPath = dir.path() + QStringLiteral("/link.key");
        const QString target = dir.path() + QStringLiteral("/target");
        writeKey(target, QByteArray(32, 'k'), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(target, linkPath));
        KeyFileDataProtection throughLink(linkPath);
        QVERIFY(throughLink.protect("x").isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestDataProtection)
#include "tst_app_dataprotection.moc"
