#include "QsLog.h"
#include "QsLogDestFile.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace QsLogging;

namespace {

QStringList s_lines;
QList<Level> s_levels;
void capture(const QString &message, Level level)
{
    s_lines << message;
    s_levels << level;
}

// Counts how often the logger formats it.
struct Probe
{
    static int formatted;
};
int Probe::formatted = 0;
QDebug operator<<(QDebug d, const Probe &)
{
    ++Probe::formatted;
    return d << "probe";
}

// Logs a line of its own while the logger formats the line it is part of.
struct NestedLine
{
};
QDebug operator<<(QDebug d, const NestedLine &)
{
    QLOG_INFO() << "inner";
    return d << "outer part";
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeBytes(const QString &path, qint64 size)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

QStringList s_hooked;
QStringList s_linesAtHook;
void hook(const QString &message, Level level)
{
    s_hooked << QString::number(level) + QLatin1Char(':') + message;
    s_linesAtHook = s_lines;
    // A line of the hook's own does not disturb the statement's.
    QLOG_INFO() << "from hook";
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Logger::destroyInstance();
        s_lines.clear();
        s_levels.clear();
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&capture));
    }

    void lineFormat()
    {
        Logger::instance().setLoggingLevel(InfoLevel);
        QLOG_INFO() << "hello" << 42 << QStringLiteral("q\"s");
        QCOMPARE(s_lines.size(), 1);
        const QString line = s_lines.first();
        static const QRegularExpression re(
            QStringLiteral("^\\[INFO  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\] "
                           "tests/Comm/tst_comm_logger\\.cpp @ \\d+ hello 42 \"q\\\\\"s\" $"));
        QVERIFY2(re.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(s_levels.first(), InfoLevel);
    }

    // The file receives the UTF-8 form of exactly the text the other destinations get.
    void fileHoldsTheLineText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("plain");
        QTest::newRow("two and three bytes") << QStringLiteral("\u00e9t\u00e9 \u4e2d\u6587");
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80 smile");
        QTest::newRow("unpaired surrogates") << (QString(QChar(0xD800)) + QLatin1Char('a') + QChar(0xDC00));
        QTest::newRow("long") << QString(70000, QLatin1Char('L'));
    }
    void fileHoldsTheLineText()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        Logger::instance().setLoggingLevel(InfoLevel);
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(log));
        QLOG_INFO() << text;
        QLOG_INFO() << "after";
        QCOMPARE(s_lines.size(), 2);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), s_lines.at(0).toUtf8() + '\n' + s_lines.at(1).toUtf8() + '\n');
    }

    // Stream settings of one line (nospace, noquote) do not carry over to the next, and a line
    // logged while another is being formatted is written whole.
    void linesAreIndependent()
    {
        Logger::instance().setLoggingLevel(InfoLevel);
        Logger::Helper(InfoLevel).stream().nospace().noquote() << "a" << QStringLiteral("b");
        QLOG_INFO() << "a" << QStringLiteral("b");
        QLOG_INFO() << NestedLine() << 1;
        QCOMPARE(s_lines.size(), 4);
        QVERIFY2(s_lines.at(0).endsWith(QLatin1String("] ab")), qPrintable(s_lines.at(0)));
        QVERIFY2(s_lines.at(1).endsWith(QLatin1String(" a \"b\" ")), qPrintable(s_lines.at(1)));
        QVERIFY2(s_lines.at(2).endsWith(QLatin1String(" inner ")), qPrintable(s_lines.at(2)));
        QVERIFY2(s_lines.at(3).endsWith(QLatin1String(" outer part 1 ")), qPrintable(s_lines.at(3)));
    }

    void levelNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("trace") << int(TraceLevel) << "[TRACE 2";
        QTest::newRow("warn") << int(WarnLevel) << "[WARN  2";
        QTest::newRow("fatal") << int(FatalLevel) << "[FATAL 2";
        QTest::newRow("off has empty name") << int(OffLevel) << "[ 2";
        QTest::newRow("above off reads as info") << 9 << "[INFO  2";
    }
    void levelNames()
    {
        QFETCH(int, level);
        QFETCH(QString, prefix);
        Logger::instance().setLoggingLevel(TraceLevel);
        Logger::Helper(static_cast<Level>(level)).stream() << "x";
        QCOMPARE(s_lines.size(), 1);
        QVERIFY2(s_lines.first().startsWith(prefix), qPrintable(s_lines.first()));
    }

    void belowLevelBuildsNothing()
    {
        Logger::instance().setLoggingLevel(InfoLevel);
        Probe::formatted = 0;
        QLOG_DEBUG() << Probe();
        QLOG_TRACE() << Probe();
        QCOMPARE(Probe::formatted, 0);
        QVERIFY(s_lines.isEmpty());
        QLOG_ERROR() << Probe();
        QCOMPARE(Probe::formatted, 1);
        QCOMPARE(s_lines.size(), 1);
    }

    void errorStatementHook_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("lines");
        QTest::newRow("warn") << int(WarnLevel) << 1;
        QTest::newRow("error") << int(ErrorLevel) << 1;
        QTest::newRow("fatal") << int(FatalLevel) << 0;
        QTest::newRow("off") << int(OffLevel) << 0;
    }
    void errorStatementHook()
    {
        QFETCH(int, level);
        QFETCH(int, lines);
        Logger::instance().setLoggingLevel(static_cast<Level>(level));
        s_hooked.clear();
        s_linesAtHook.clear();
        Logger::setErrorHook(&hook);
        const int statementLine = __LINE__ + 1;
        QLOG_ERROR() << "failed" << 7 << QStringLiteral("q");
        QLOG_WARN() << "no hook for warnings";
        Logger::setErrorHook(nullptr);
        QLOG_ERROR() << "no hook installed";
        // The line first (when the level allows it), then the hook with the message alone.
        QCOMPARE(s_hooked, QStringList{QStringLiteral("4:failed 7 \"q\" ")});
        QCOMPARE(s_linesAtHook.size(), lines);
        if (lines)
            QVERIFY2(s_linesAtHook.first().endsWith(QLatin1String(" @ ") + QString::number(statementLine) +
                                                    QLatin1String(" failed 7 \"q\" ")),
                     qPrintable(s_linesAtHook.first()));
    }

    void writeLogOnlyAtTrace()
    {
        Logger::instance().setLoggingLevel(InfoLevel);
        Logger::writeLog(QStringLiteral("text"), ErrorLevel);
        QVERIFY(s_lines.isEmpty());
        Logger::instance().setLoggingLevel(TraceLevel);
        Logger::writeLog(QStringLiteral("text"), ErrorLevel);
        QCOMPARE(s_lines.size(), 1);
        QVERIFY(s_lines.first().startsWith(QLatin1String("[ERROR ")));
        QVERIFY(s_lines.first().endsWith(QLatin1String("] \"text\" ")));
    }

    void levelFromLogMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("ok");
        QTest::newRow("warn") << "WARN  2026" << int(WarnLevel) << true;
        QTest::newRow("lower case") << "warn  2026" << int(OffLevel) << false;
        QTest::newRow("error") << "ERROR x" << int(ErrorLevel) << true;
        QTest::newRow("info needs blank") << "INFOx" << int(OffLevel) << false;
        QTest::newRow("empty") << "" << int(OffLevel) << false;
    }
    void levelFromLogMessage()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(bool, ok);
        bool flag = !ok;
        QCOMPARE(int(Logger::levelFromLogMessage(text, &flag)), level);
        QCOMPARE(flag, ok);
        QCOMPARE(int(Logger::levelFromLogMessage(text, nullptr)), level);
    }

    void threadsWriteWholeLinesInSameOrder()
    {
        QTemporaryDir dir;
        Logger::instance().setLoggingLevel(InfoLevel);
        const QString a = dir.filePath(QStringLiteral("a.txt"));
        const QString b = dir.filePath(QStringLiteral("b.txt"));
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(a));
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(b));
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    QLOG_INFO() << "thread" << t << "line" << i << QString(40, QLatin1Char('z'));
            });
            threads.last()->start();
        }
        for (QThread *t : qAsConst(threads)) {
            QVERIFY(t->wait(30000));
            delete t;
        }
        const QStringList la = readLines(a);
        QCOMPARE(la.size(), 800);
        QCOMPARE(readLines(b), la);
        static const QRegularExpression whole(
            QStringLiteral("^\\[INFO  .* thread \\d line \\d+ \"z{40}\" $"));
        for (const QString &line : la)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(s_lines.size(), 800);
    }

    void rotationKeepsBackups()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        auto dest = DestinationFactory::MakeFileDestination(log, EnableLogRotation, MaxSizeBytes(4096),
                                                            MaxOldLogCount(3));
        const QString line(1000, QLatin1Char('a'));
        for (int i = 0; i < 30; ++i)
            dest->write(line + QString::number(i), InfoLevel);
        QVERIFY(QFile::exists(log));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(QFile::exists(log + QLatin1Char('.') + QString::number(i)));
        QVERIFY(!QFile::exists(log + QStringLiteral(".4")));
        // The line that crossed the limit starts the new file; newest backup ends just before it.
        const QStringList current = readLines(log);
        const QStringList newest = readLines(log + QStringLiteral(".1"));
        QVERIFY(!current.isEmpty());
        const int first = current.first().mid(1000).toInt();
        QCOMPARE(newest.last().mid(1000).toInt(), first - 1);
        QCOMPARE(current.last(), line + QStringLiteral("29"));
    }

    // Emptied through the logger: the size that rotation counts starts again at 0. A file that
    // no destination writes, or that was put at the path behind its back, is not its own.
    void truncateThroughTheLogger()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        Logger::instance().addDestination(DestinationFactory::MakeLevelFileDestination(
            log, InfoLevel, FatalLevel, EnableLogRotation, MaxSizeBytes(4096), MaxOldLogCount(2)));
        Logger::instance().setLoggingLevel(InfoLevel);
        const QString line(1000, QLatin1Char('c'));
        for (int i = 0; i < 3; ++i)
            QLOG_INFO() << line;
        QString error;
        bool owned = false;
        QVERIFY(Logger::instance().truncateFile(log, &error, &owned));
        QVERIFY(owned);
        QCOMPARE(QFileInfo(log).size(), qint64(0));
        for (int i = 0; i < 3; ++i)
            QLOG_INFO() << line;
        QCOMPARE(readLines(log).size(), 3);
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));

        QVERIFY(!Logger::instance().truncateFile(dir.filePath(QStringLiteral("other.txt")), &error, &owned));
        QVERIFY(!owned);
        QVERIFY(QFile::remove(log));
        writeBytes(log, 10);
        QVERIFY(!Logger::instance().truncateFile(log, &error, &owned));
        QVERIFY(!owned);
        QCOMPARE(QFileInfo(log).size(), qint64(10));
    }

    void rotationWithoutBackupsStartsAgain()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        auto dest = DestinationFactory::MakeFileDestination(log, EnableLogRotation, MaxSizeBytes(4096),
                                                            MaxOldLogCount(0));
        for (int i = 0; i < 5; ++i)
            dest->write(QString(1000, QLatin1Char('b')), InfoLevel);
        QCOMPARE(readLines(log).size(), 1);
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
    }

    void limitsAreClamped()
    {
        SizeRotationStrategy strategy;
        strategy.setBackupCount(25);
        QCOMPARE(strategy.backupCount(), 10);
        strategy.setBackupCount(-3);
        QCOMPARE(strategy.backupCount(), 0);
        strategy.setMaxSize(0);
        QCOMPARE(strategy.maxSize(), SizeRotationStrategy::MinMaxSize);
        strategy.setMaxSize(-5);
        QCOMPARE(strategy.maxSize(), SizeRotationStrategy::MinMaxSize);
        strategy.setMaxSize(qint64(2048) * 1048576);
        QCOMPARE(strategy.maxSize(), Q_INT64_C(2147483648));
    }

    void gapStopsShifting()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        writeBytes(log, 5000);
        writeBytes(log + QStringLiteral(".1"), 1);
        writeBytes(log + QStringLiteral(".3"), 3);
        auto dest = DestinationFactory::MakeFileDestination(log, EnableLogRotation, MaxSizeBytes(4096),
                                                            MaxOldLogCount(5));
        dest->write(QStringLiteral("first"), InfoLevel);
        QCOMPARE(QFileInfo(log + QStringLiteral(".1")).size(), qint64(5000));
        QCOMPARE(QFileInfo(log + QStringLiteral(".2")).size(), qint64(1));
        QCOMPARE(QFileInfo(log + QStringLiteral(".3")).size(), qint64(3));
        // An existing file above the limit rotates on the first line after start.
        QCOMPARE(readLines(log), QStringList{QStringLiteral("first")});
    }

    void rotationOffTruncates()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        writeBytes(log, 100);
        auto dest = DestinationFactory::MakeFileDestination(log);
        QVERIFY(dest->isValid());
        QCOMPARE(QFileInfo(log).size(), qint64(0));
        for (int i = 0; i < 10; ++i)
            dest->write(QString(1000, QLatin1Char('c')), InfoLevel);
        QCOMPARE(readLines(log).size(), 10);
    }

    void levelFileIgnoresOtherLevels()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("error.txt"));
        auto dest = DestinationFactory::MakeLevelFileDestination(
            log, WarnLevel, FatalLevel, EnableLogRotation, MaxSizeBytes(4096), MaxOldLogCount(2));
        for (int i = 0; i < 20; ++i) {
            dest->write(QString(1000, QLatin1Char('d')), DebugLevel);
            dest->write(QString(1000, QLatin1Char('i')), InfoLevel);
        }
        dest->write(QStringLiteral("warn"), WarnLevel);
        dest->write(QStringLiteral("fatal"), FatalLevel);
        QCOMPARE(readLines(log), (QStringList{QStringLiteral("warn"), QStringLiteral("fatal")}));
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
    }

    void unopenableFileStaysInvalid()
    {
        auto dest =
            DestinationFactory::MakeFileDestination(QStringLiteral("/nonexistent-dir/x/log.txt"),
                                                    EnableLogRotation, MaxSizeBytes(4096), MaxOldLogCount(1));
        QVERIFY(!dest->isValid());
        for (int i = 0; i < 10; ++i)
            dest->write(QString(1000, QLatin1Char('e')), InfoLevel);
    }
};

KELVARIN_TEST_MAIN(TestLogger)
#include "tst_comm_logger.moc"
