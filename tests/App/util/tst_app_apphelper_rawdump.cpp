#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace {

QString dumpFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void closeAndRelease()
{
    AppHelper::closeRawDataFiles();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestAppHelperRawDump : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->initialize();
        Configurations::get()->setEnableRawFileSave(true);
    }

    void cleanup() { closeAndRelease(); }

    void settingOff()
    {
        Configurations::get()->setEnableRawFileSave(false);
        AppHelper::openRawDataFile(0, QStringLiteral("off"));
        QCOMPARE(AppHelper::writeRawDataFile(0, QByteArray(10, 'a')), qint64(-1));
        QVERIFY(AppHelper::rawDataFile(0) == nullptr);
        QVERIFY(QDir(dumpFolder()).entryList(QDir::Files).isEmpty());
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("sbc") << 0 << "run"
                             << "run.sbc";
        QTest::newRow("pcm") << 1 << "run"
                             << "run.pcm";
        QTest::newRow("other id: no extension") << 7 << "run"
                                                << "run";
        QTest::newRow("device text with separators") << 1 << "../../evil/dev\\ice\x01-2024"
                                                     << "____evil_dev_ice_-2024.pcm";
    }

    void fileNames()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, fileName);

        AppHelper::openRawDataFile(id, name);
        QFile *file = AppHelper::rawDataFile(id);
        QVERIFY(file != nullptr);
        QCOMPARE(file->fileName(), dumpFolder() + QLatin1Char('/') + fileName);
        QCOMPARE(QDir(dumpFolder()).entryList(QDir::Files), QStringList{fileName});
    }

    void nameFromTime()
    {
        const QDateTime before = QDateTime::currentDateTime();
        AppHelper::openRawDataFile(0, QString());
        const QDateTime after = QDateTime::currentDateTime();
        const QStringList files = QDir(dumpFolder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString format = QStringLiteral("yyyy-MM-dd-hhmmss");
        QVERIFY2(files.first() == before.toString(format) + QStringLiteral(".sbc") ||
                     files.first() == after.toString(format) + QStringLiteral(".sbc"),
                 qPrintable(files.first()));
    }

    void writesAppend()
    {
        AppHelper::openRawDataFile(0, QStringLiteral("append"));
        const QByteArray first(10, '\x01');
        const QByteArray second(20, '\x02');
        QCOMPARE(AppHelper::writeRawDataFile(0, first), qint64(10));
        QCOMPARE(AppHelper::writeRawDataFile(0, second), qint64(20));
        QCOMPARE(AppHelper::writeRawDataFile(1, first), qint64(-1)); // nothing open for the PCM id
        closeAndRelease();
        QCOMPARE(readAll(dumpFolder() + QStringLiteral("/append.sbc")), first + second);
    }

    void existingFileIsTruncated()
    {
        QFile old(dumpFolder() + QStringLiteral("/again.pcm"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100, 'x'));
        old.close();

        AppHelper::openRawDataFile(1, QStringLiteral("again"));
        QCOMPARE(AppHelper::writeRawDataFile(1, "new"), qint64(3));
        closeAndRelease();
        QCOMPARE(readAll(old.fileName()), QByteArray("new"));
    }

    void closedDumpRefusesWrites()
    {
        AppHelper::openRawDataFile(0, QStringLiteral("a"));
        AppHelper::openRawDataFile(1, QStringLiteral("a"));
        AppHelper::closeRawDataFiles();
        QVERIFY(AppHelper::rawDataFile(0) == nullptr);
        QVERIFY(AppHelper::rawDataFile(1) == nullptr);
        QCOMPARE(AppHelper::writeRawDataFile(0, "late"), qint64(-1));
        QCOMPARE(AppHelper::writeRawDataFile(1, "late"), qint64(-1));
    }

    void settingTurnedOffWhileOpen()
    {
        AppHelper::openRawDataFile(0, QStringLiteral("switched"));
        Configurations::get()->setEnableRawFileSave(false);
        QCOMPARE(AppHelper::writeRawDataFile(0, "x"), qint64(-1));
        QVERIFY(AppHelper::rawDataFile(0) != nullptr);
    }

    void reopenClosesThePrevious()
    {
        AppHelper::openRawDataFile(0, QStringLiteral("first"));
        QCOMPARE(AppHelper::writeRawDataFile(0, "one"), qint64(3));
        AppHelper::openRawDataFile(0, QStringLiteral("second"));
        // The first file is complete on disk as soon as it is replaced.
        QCOMPARE(readAll(dumpFolder() + QStringLiteral("/first.sbc")), QByteArray("one"));
        QCOMPARE(AppHelper::writeRawDataFile(0, "two"), qint64(3));
        closeAndRelease();
        QCOMPARE(readAll(dumpFolder() + QStringLiteral("/second.sbc")), QByteArray("two"));
    }

    void unopenableFile()
    {
        QDir(dumpFolder()).removeRecursively();
        KelvarinTest::LogCapture log;
        AppHelper::openRawDataFile(1, QStringLiteral("nowhere"));
        QCOMPARE(log.linesWith(QStringLiteral("Fail to create or open raw file for testing")).size(), 1);
        QVERIFY(AppHelper::rawDataFile(1) == nullptr);
        QCOMPARE(AppHelper::writeRawDataFile(1, "x"), qint64(-1));
    }

    // Audio threads write while the GUI thread opens and closes the dumps: every write
    // lands whole in one file, and nothing is used after it was closed.
    void writersWhileOpeningAndClosing()
    {
        const int frame = 64;
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        QList<QThread *> writers;
        for (int w = 0; w < 3; ++w) {
            writers << QThread::create([&, w] {
                const QByteArray bytes(frame, char('a' + w));
                while (!stop.load()) {
                    if (AppHelper::writeRawDataFile(w % 2, bytes) == frame)
                        ++written;
                }
            });
            writers.last()->start();
        }
        for (int round = 0; round < 200; ++round) {
            AppHelper::openRawDataFile(0, QStringLiteral("round-%1").arg(round));
            AppHelper::openRawDataFile(1, QStringLiteral("round-%1").arg(round));
            QThread::yieldCurrentThread();
            closeAndRelease();
        }
        stop = true;
        for (QThread *writer : qAsConst(writers)) {
            QVERIFY(writer->wait(20000));
            delete writer;
        }
        closeAndRelease();

        qint64 total = 0;
        const QFileInfoList files = QDir(dumpFolder()).entryInfoList(QDir::Files);
        QCOMPARE(files.size(), 400);
        for (const QFileInfo &info : files) {
            const QByteArray content = readAll(info.filePath());
            QCOMPARE(content.size() % frame, 0);
            for (int at = 0; at < content.size(); at += frame)
                QCOMPARE(content.mid(at, frame), QByteArray(frame, content.at(at)));
            total += content.size();
        }
        QCOMPARE(total, qint64(written.load()) * frame);
    }
};

KELVARIN_TEST_MAIN(TestAppHelperRawDump)
#include "tst_app_apphelper_rawdump.moc"
