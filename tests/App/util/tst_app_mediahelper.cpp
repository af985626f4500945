#include "AudioTestSupport.h"
#include "LogCapture.h"
#include "TestMain.h"

#include "qui/Toast.h"
#include "util/MediaHelper.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

using namespace KelvarinTest;

namespace {

QByteArray samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values) {
        char le[2];
        qToLittleEndian<qint16>(static_cast<qint16>(value), le);
        bytes.append(le, 2);
    }
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMediaHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void pcmLevel_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<int>("level");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray(1, '\x7f') << 0;
        QTest::newRow("silence") << samples({0, 0, 0, 0}) << 0;
        QTest::newRow("mean 1.0") << samples({1, -1, 1, -1, 1}) << 0;
        QTest::newRow("mean 1.2") << samples({1, -1, 1, -1, 2}) << 1;
        QTest::newRow("mean 10") << samples({10, -10}) << 20;
        QTest::newRow("full scale negative") << samples({-32768, -32768}) << 90;
        QTest::newRow("odd byte ignored") << samples({100, -100}) + QByteArray(1, '\x7f') << 40;
    }

    void pcmLevel()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(int, level);
        QCOMPARE(MediaHelper::pcmLevelDb(pcm.constData(), pcm.size()), level);
    }

    void pcmToWav_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("pcmBytes");
        QTest::addColumn<int>("blockAlign");
        QTest::addColumn<int>("byteRate");
        QTest::newRow("mono") << 1 << 32000 << 2 << 32000;
        QTest::newRow("stereo") << 2 << 32000 << 4 << 64000;
        QTest::newRow("not a whole block") << 1 << 3001 << 2 << 32000;
    }

    void pcmToWav()
    {
        QFETCH(int, channels);
        QFETCH(int, pcmBytes);
        QFETCH(int, blockAlign);
        QFETCH(int, byteRate);

        QByteArray pcm(pcmBytes, '\0');
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7);
        const QString pcmPath = dir.filePath(QStringLiteral("in.pcm"));
        const QString wavPath = dir.filePath(QStringLiteral("out.wav"));
        QVERIFY(writeAll(pcmPath, pcm));
        QVERIFY(writeAll(wavPath, QByteArray(100000, 'x')));

        WavHeader header;
        header.numChannels = quint16(channels);
        QVERIFY(MediaHelper::pcmToWav(header, pcmPath, wavPath));
        QCOMPARE(int(header.blockAlign), blockAlign);
        QCOMPARE(int(header.byteRate), byteRate);
        QCOMPARE(int(header.dataChunkSize), pcmBytes);
        QCOMPARE(int(header.chunkSize), pcmBytes + 36);

        const QByteArray wav = readAll(wavPath);
        QCOMPARE(wav.size(), pcmBytes + 44);
        QCOMPARE(wav.mid(44), pcm);
        WavHeader read;
        QString error;
        QVERIFY2(WavHeader::fromBytes(wav, read, &error), qPrintable(error));
        QCOMPARE(read.toBytes(), header.toBytes());
        QCOMPARE(wav.left(44), header.toBytes());
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(pcmBytes + 36));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(pcmBytes));

        // sox reads the file as the header describes it.
        if (!soxAvailable())
            return;
        bool ok = false;
        const QByteArray info = runTool(QStringLiteral("sox"), {"--i", wavPath}, &ok).simplified();
        QVERIFY(ok);
        QVERIFY2(info.contains("Channels : " + QByteArray::number(channels)), info.constData());
        QVERIFY2(info.contains("Sample Rate : 16000"), info.constData());
        QVERIFY2(info.contains("Precision : 16-bit"), info.constData());
        const QByteArray samplesText = QByteArray::number(pcmBytes / blockAlign) + " samples";
        QVERIFY2(info.contains(samplesText), info.constData());
    }

    void pcmToWavFailures()
    {
        const QString empty = dir.filePath(QStringLiteral("empty.pcm"));
        QVERIFY(writeAll(empty, QByteArray()));
        const QString wavPath = dir.filePath(QStringLiteral("none.wav"));
        WavHeader header;
        QVERIFY(!MediaHelper::pcmToWav(header, empty, wavPath));
        QVERIFY(!QFile::exists(wavPath));

        LogCapture log;
        QVERIFY(!MediaHelper::pcmToWav(header, dir.filePath(QStringLiteral("missing.pcm")), wavPath));
        QCOMPARE(log.linesWith(QStringLiteral("文件打开失败")).size(), 1);
        QVERIFY(!QFile::exists(wavPath));

        const QString pcmPath = dir.filePath(QStringLiteral("some.pcm"));
        QVERIFY(writeAll(pcmPath, QByteArray(100, '\1')));
        QVERIFY(
            !MediaHelper::pcmToWav(header, pcmPath, dir.filePath(QStringLiteral("no/such/folder/x.wav"))));
    }

    void shortWriteIsAFailureAndKeepsTheOldFile()
    {
        // A file size limit makes the copy's writes fall short.
        const QString pcmPath = dir.filePath(QStringLiteral("long.pcm"));
        const QString wavPath = dir.filePath(QStringLiteral("kept.wav"));
        QVERIFY(writeAll(pcmPath, QByteArray(8000, '\2')));
        QVERIFY(writeAll(wavPath, QByteArray("old")));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        LogCapture log;
        WavHeader header;
        struct rlimit previous;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = previous;
        limited.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool written = MediaHelper::pcmToWav(header, pcmPath, wavPath);
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);
        QVERIFY(!written);
        QCOMPARE(readAll(wavPath), QByteArray("old"));
        QVERIFY(!log.linesAt(QsLogging::ErrorLevel).isEmpty());
        QTRY_COMPARE(tips.count(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), 2);
    }

    void wavHeaderParsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        WavHeader good;
        good.blockAlign = 2;
        good.byteRate = 32000;
        good.dataChunkSize = 10;
        good.chunkSize = 46;
        const QByteArray bytes = good.toBytes();
        auto patched = [&bytes](int offset, const QByteArray &with) {
            QByteArray copy = bytes;
            copy.replace(offset, with.size(), with);
            return copy;
        };
        QTest::newRow("canonical") << bytes << true;
        QTest::newRow("with data after it") << bytes + QByteArray(10, '\0') << true;
        QTest::newRow("short") << bytes.left(43) << false;
        QTest::newRow("not RIFF") << patched(0, "RIFX") << false;
        QTest::newRow("not PCM") << patched(20, QByteArray("\x03\x00", 2)) << false;
        QTest::newRow("no channels") << patched(22, QByteArray("\x00\x00", 2)) << false;
        QTest::newRow("wrong byte rate") << patched(28, QByteArray("\x00\x00\x00\x00", 4)) << false;
        QTest::newRow("sizes disagree") << patched(4, QByteArray("\xFF\xFF\xFF\xFF", 4)) << false;
        QTest::newRow("no data chunk") << patched(36, "LIST") << false;
    }

    void wavHeaderParsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        WavHeader header;
        QString error;
        QCOMPARE(WavHeader::fromBytes(bytes, header, &error), valid);
        QCOMPARE(error.isEmpty(), valid);
    }
};

KELVARIN_TEST_MAIN(TestMediaHelper)
#include "tst_app_mediahelper.moc"
