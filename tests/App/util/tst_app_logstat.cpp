#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "util/LogResultTracker.h"
#include "util/LogStat.h"
#include "util/LogTracker.h"
#include "util/StatUtil.h"

#include <QSysInfo>

using namespace KelvarinTest;

// The error events as the statistics side builds them; no page is current, so nothing runs.
class TestLogStat : public QObject
{
    Q_OBJECT

    QList<StatUtil::ErrorEvent> m_events;

private slots:
    void init()
    {
        m_events.clear();
        StatUtil::setObserver([this](const StatUtil::StatEvent &event) {
            if (const auto *error = dynamic_cast<const StatUtil::ErrorEvent *>(&event))
                m_events << *error;
        });
    }
    void cleanup() { StatUtil::setObserver({}); }

    void levelNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("trace") << 0 << "unkown";
        QTest::newRow("debug") << 1 << "debug";
        QTest::newRow("info") << 2 << "info";
        QTest::newRow("warn") << 3 << "warn";
        QTest::newRow("error") << 4 << "error";
        QTest::newRow("fatal") << 5 << "fatal";
        QTest::newRow("off") << 6 << "unkown";
        QTest::newRow("negative") << -1 << "unkown";
    }
    void levelNames()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QCOMPARE(LogStat::levelName(level), name);
        LogStat::instance()->sendErrorEvent(QStringLiteral("x"), level);
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events.first().errorType, name);
    }

    void eventFields()
    {
        RunEnv::location = QStringLiteral("Somewhere");
        RunEnv::ip = QStringLiteral("10.0.0.1");
        LogCapture log;
        LogStat::instance()->sendErrorEvent(QStringLiteral("failed: Bearer abc.def"), 4);
        RunEnv::location = QString();
        RunEnv::ip = QString();
        QCOMPARE(m_events.size(), 1);
        const StatUtil::ErrorEvent &event = m_events.first();
        QCOMPARE(event.eventName, QStringLiteral("pemor_event_error"));
        QCOMPARE(event.errorMessage, QStringLiteral("failed: Bearer ***"));
        QCOMPARE(event.errorCode, QStringLiteral("-1"));
        QCOMPARE(event.remark, QString());
        QCOMPARE(event.os, QSysInfo::prettyProductName());
        QVERIFY(!event.version.isEmpty());
        QCOMPARE(event.location, QStringLiteral("Somewhere"));
        QCOMPARE(event.ip, QString());
        QCOMPARE(log.linesAt(QsLogging::DebugLevel,
                             QStringLiteral("send eror event to statistic:failed: Bearer ***"))
                     .size(),
                 1);
        // Nothing current: the event goes no further, and no secret reached the log.
        QCOMPARE(log.linesWith(QStringLiteral("Failed to send stat event - Widget is nullptr")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("abc.def")).isEmpty());
    }

    void errorStatements_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("warn") << int(QsLogging::WarnLevel) << 1;
        QTest::newRow("error") << int(QsLogging::ErrorLevel) << 1;
        QTest::newRow("off") << int(QsLogging::OffLevel) << 0;
    }
    // One statement: the error line when the level allows it, and the event whatever the level,
    // with the stream's text (its trailing blank included).
    void errorStatements()
    {
        QFETCH(int, level);
        QFETCH(int, errorLines);
        LogStat::instance();
        LogCapture log(static_cast<QsLogging::Level>(level));
        QLOG_ERROR() << "plain text";
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("plain text")).size(), errorLines);
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events.first().errorMessage, QStringLiteral("plain text "));
        QCOMPARE(m_events.first().errorType, QStringLiteral("error"));
    }

    void helperSendsWhatWasStreamed()
    {
        LogStat::Helper(QsLogging::ErrorLevel).stream() << "a" << 1 << QStringLiteral("s");
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events.first().errorMessage, QStringLiteral("a 1 \"s\" "));
    }

    void sinkSeesEachEvent()
    {
        QStringList seen;
        LogStat::instance()->setSink([&](const QString &text, QsLogging::Level level) {
            seen << QString::number(level) + QLatin1Char(':') + text;
        });
        QLOG_ERROR() << "token=t1";
        LogStat::instance()->setSink(nullptr);
        QCOMPARE(seen, QStringList{QStringLiteral("4:token=*** ")});
    }

    void trackers()
    {
        LogCapture log;
        {
            LogTracker tracker(QStringLiteral("Run BlueToothMonitor"), QsLogging::DebugLevel);
            QCOMPARE(log.lines().size(), 1);
        }
        {
            LogResultTracker failed(QStringLiteral("Create Short cut"), QsLogging::WarnLevel);
        }
        {
            LogResultTracker done(QStringLiteral("Create Short cut"), QsLogging::WarnLevel);
            done.succeed();
        }
        {
            LogSentry::Helper(QsLogging::ErrorLevel).stream() << "dropped";
        }
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(0).startsWith(QLatin1String("[DEBUG")));
        QVERIFY(lines.at(0).endsWith(QLatin1String("[LogTracker]Begin Run BlueToothMonitor\" ")));
        QVERIFY(lines.at(1).endsWith(QLatin1String("[LogTracker]End Run BlueToothMonitor\" ")));
        QVERIFY(lines.at(2).startsWith(QLatin1String("[WARN")));
        QVERIFY(lines.at(2).endsWith(QLatin1String("Create Short cut Failed\" ")));
        QVERIFY(lines.at(3).endsWith(QLatin1String("Create Short cut Succeeded\" ")));
        QVERIFY(lines.at(4).endsWith(QLatin1String("LogSentry::Helper::writeToLog ")));
        QVERIFY(m_events.isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestLogStat)
#include "tst_app_logstat.moc"
