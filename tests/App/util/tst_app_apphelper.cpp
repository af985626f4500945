#include "TestMain.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void touch(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAppHelper : public QObject
{
    Q_OBJECT
private slots:
    void singletonAndMainWindow()
    {
        QVERIFY(AppHelper::getInstance() == AppHelper::getInstance());
        QVERIFY(AppHelper::getInstance()->mainWindow() == nullptr);
    }

    void dataFolderRule_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("expected");

        QTest::newRow("portable") << true << "/home/u/.local/share/Zarn"
                                  << "Zarn"
                                  << "<appdir>";
        QTest::newRow("per-user") << false << "/home/u/.local/share/Zarn"
                                  << "Zarn"
                                  << "/home/u/.local/share/zarn";
        QTest::newRow("other executable name") << false << "/home/u/.local/share/ZarnBeta"
                                               << "ZarnBeta"
                                               << "/home/u/.local/share/zarn";
        QTest::newRow("last occurrence") << false << "/home/Zarn/.local/share/Zarn"
                                         << "Zarn"
                                         << "/home/Zarn/.local/share/zarn";
        QTest::newRow("organisation folder") << false << "/home/u/.local/share/Vexo/Zarn"
                                             << "Zarn"
                                             << "/home/u/.local/share/Vexo/zarn";
        QTest::newRow("name absent") << false << "/home/u/.local/share/Other"
                                     << "Zarn"
                                     << "/home/u/.local/share/Other";
        QTest::newRow("case-sensitive") << false << "/home/u/.local/share/zarnapp"
                                        << "Zarnapp"
                                        << "/home/u/.local/share/zarnapp";
    }

    void dataFolderRule()
    {
        QFETCH(bool, portable);
        QFETCH(QString, location);
        QFETCH(QString, appName);
        QFETCH(QString, expected);

        QTemporaryDir appDir;
        if (portable)
            touch(appDir.path() + QStringLiteral("/config/kelvarin.ini"));
        expected.replace(QStringLiteral("<appdir>"), appDir.path());
        QCOMPARE(AppHelper::dataFolderFor(appDir.path(), location, appName), expected);
    }

    void dataFolderOfThisRun()
    {
        // The test binary's folder holds no settings file: the per-user folder is used.
        const QString expected = KelvarinTest::homeDir() + QStringLiteral("/.local/share/zarn");
        QCOMPARE(AppHelper::GetAppDataPath(), expected);
        // The folder as found before the application object exists is the same.
        QCOMPARE(AppHelper::dataFolderBeforeApplication(), expected);
        touch(expected + QStringLiteral("/probe"));
        QCOMPARE(AppHelper::GetAppDataPath(), expected);

        AppHelper::makeAppDataDir(QStringLiteral("/record/temp"));
        QVERIFY(QFileInfo(expected + QStringLiteral("/record/temp")).isDir());
    }

    void removeDirKeepsExcludedEntries()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + QStringLiteral("/cache");
        touch(root + QStringLiteral("/keep.txt"));
        touch(root + QStringLiteral("/other.txt"));
        touch(root + QStringLiteral("/.hidden"));
        touch(root + QStringLiteral("/sub/keep.txt"));
        touch(root + QStringLiteral("/sub/deep/gone.bin"));
        touch(root + QStringLiteral("/gone/a.txt"));

        QVERIFY(AppHelper::removeDir(root, QStringLiteral("keep.txt,unused")));
        QVERIFY(QFile::exists(root + QStringLiteral("/keep.txt")));
        QVERIFY(QFile::exists(root + QStringLiteral("/sub/keep.txt")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/other.txt")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/.hidden")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/sub/deep")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/gone")));
    }

    void removeDirClearsReadOnlyEntries()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + QStringLiteral("/cache");
        touch(root + QStringLiteral("/locked/readonly.txt"));
        QFile::setPermissions(root + QStringLiteral("/locked/readonly.txt"), QFile::ReadOwner);
        QFile::setPermissions(root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);

        QVERIFY(AppHelper::removeDir(root, QString()));
        QVERIFY(!QFileInfo::exists(root));
    }

    void removeDirRemovesLinksNotTargets()
    {
        QTemporaryDir tmp;
        const QString outside = tmp.path() + QStringLiteral("/outside");
        touch(outside + QStringLiteral("/precious.txt"));
        QFile::setPermissions(outside + QStringLiteral("/precious.txt"),
                              QFile::ReadOwner | QFile::WriteOwner);
        const QString root = tmp.path() + QStringLiteral("/cache");
        QDir().mkpath(root);
        QVERIFY(QFile::link(outside, root + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/filelink")));
        QVERIFY(QFile::link(tmp.path() + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));

        QVERIFY(AppHelper::removeDir(root, QString()));
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(readAll(outside + QStringLiteral("/precious.txt")), QByteArray("x"));
        QCOMPARE(QFile::permissions(outside + QStringLiteral("/precious.txt")),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void removeMissingFolders()
    {
        QTemporaryDir tmp;
        QVERIFY(AppHelper::removeDir(tmp.path() + QStringLiteral("/missing"), QString()));
        QVERIFY(AppHelper::removeAppDataDir(QStringLiteral("/Cache/cef-missing"), QString()));
        AppHelper::makeAppDataDir(QStringLiteral("/Cache/cef"));
        touch(AppHelper::GetAppDataPath() + QStringLiteral("/Cache/cef/x"));
        QVERIFY(AppHelper::removeAppDataDir(QStringLiteral("/Cache/cef"), QString()));
        QVERIFY(!QFileInfo::exists(AppHelper::GetAppDataPath() + QStringLiteral("/Cache/cef")));
    }

    void removeFile()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/f");
        touch(path);
        QVERIFY(AppHelper::removeFile(path));
        QVERIFY(!AppHelper::removeFile(path));
    }

    // A written file's place: a taken name gets the first free "-N" before the extension, and
    // nothing held is replaced.
    void renameToNewFile_data()
    {
        QTest::addColumn<QStringList>("held"); // files already there
        QTest::addColumn<QStringList>("placed");
        QTest::newRow("free") << QStringList() << QStringList{"a_1.wav"};
        QTest::newRow("taken") << QStringList{"a_1.wav"} << QStringList{"a_1-2.wav"};
        QTest::newRow("taken twice") << QStringList{"a_1.wav", "a_1-2.wav"} << QStringList{"a_1-3.wav"};
        QTest::newRow("gap") << QStringList{"a_1.wav", "a_1-3.wav"} << QStringList{"a_1-2.wav"};
        QTest::newRow("moves in a row")
            << QStringList{"a_1.wav"} << QStringList{"a_1-2.wav", "a_1-3.wav", "a_1-4.wav"};
    }

    void renameToNewFile()
    {
        QFETCH(QStringList, held);
        QFETCH(QStringList, placed);
        QTemporaryDir tmp;
        for (const QString &name : held)
            touch(tmp.filePath(name), name.toUtf8());
        const QString wanted = tmp.filePath(QStringLiteral("a_1.wav"));
        for (const QString &name : placed) {
            const QString scratch = AppHelper::scratchFileFor(wanted);
            QCOMPARE(QFileInfo(scratch).absolutePath(), tmp.path());
            touch(scratch, "new " + name.toUtf8());
            QCOMPARE(AppHelper::renameToNewFile(scratch, wanted), tmp.filePath(name));
            QVERIFY(!QFileInfo::exists(scratch));
            QCOMPARE(readAll(tmp.filePath(name)), "new " + name.toUtf8());
        }
        for (const QString &name : held)
            QCOMPARE(readAll(tmp.filePath(name)), name.toUtf8());
    }

    // A folder in the way, or a missing folder: the move fails and the written file goes.
    void renameToNewFileFails()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("b.json"))));
        for (const QString &wanted :
             {tmp.filePath(QStringLiteral("b.json")), tmp.filePath(QStringLiteral("missing/c.wav"))}) {
            const QString scratch = tmp.filePath(QStringLiteral("written"));
            touch(scratch);
            QCOMPARE(AppHelper::renameToNewFile(scratch, wanted), QString());
            QVERIFY(!QFileInfo::exists(scratch));
        }
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("b.json"))).isDir());
    }

    void writeFileReplacesWholeContent()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/setting.json");
        QVERIFY(AppHelper::writeFile(path, QByteArray("a long first content\n")));
        QVERIFY(AppHelper::writeFile(path, QByteArray("a\nb")));
        QCOMPARE(readAll(path), QByteArray("a\nb"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setting.json"});
    }

    void writeFileReportsFailure()
    {
        QTemporaryDir tmp;
        QVERIFY(!AppHelper::writeFile(tmp.path() + QStringLiteral("/missing/setting.json"), "x"));

        // A path that is a folder cannot be replaced; nothing of it is lost.
        const QString folder = tmp.path() + QStringLiteral("/folder");
        touch(folder + QStringLiteral("/inner"));
        QVERIFY(!AppHelper::writeFile(folder, "x"));
        QCOMPARE(readAll(folder + QStringLiteral("/inner")), QByteArray("x"));
    }
};

KELVARIN_TEST_MAIN(TestAppHelper)
#include "tst_app_apphelper.moc"
