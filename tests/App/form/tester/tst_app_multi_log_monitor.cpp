// The multi-log monitor: parsing of log lines, the model and filter, following the logger's
// four files through rotation, collection, truncation through the logger, copy and detail.
#include "LogCapture.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/tester/HighlightItemDelegate.h"
#include "form/tester/LogDetailDialog.h"
#include "form/tester/LogMessageModel.h"
#include "form/tester/MultiLogMonitorWidget.h"
#include "form/tester/MultiLogViewerDialog.h"
#include "util/AppHelper.h"
#include "util/LogFollower.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <functional>

using namespace KelvarinTest;
using namespace QsLogging;

namespace {

constexpr int kWait = 20000;

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the modal boxes that come up, in order: each answer is the button to press; the
// boxes' titles and texts are recorded.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || m_answers.isEmpty())
                return;
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(m_answers.takeFirst())->click();
        });
        m_timer.start(5);
    }
    QStringList seen;

private:
    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

QString logFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/logs");
}

int countWith(const QList<LogMessage> &messages, const QString &source, const QString &end)
{
    int count = 0;
    for (const LogMessage &message : messages)
        count += message.source == source && message.message.endsWith(end) ? 1 : 0;
    return count;
}

} // namespace

class TestMultiLogMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The program's four log files, rotated at the smallest size.
        QDir().mkpath(logFolder());
        Logger &logger = Logger::instance();
        const MaxSizeBytes size(4096);
        const MaxOldLogCount backups(3);
        const QString folder = logFolder();
        logger.addDestination(
            DestinationFactory::MakeFileDestination(folder + "/log.txt", EnableLogRotation, size, backups));
        logger.addDestination(DestinationFactory::MakeLevelFileDestination(
            folder + "/debug.txt", TraceLevel, DebugLevel, EnableLogRotation, size, backups));
        logger.addDestination(DestinationFactory::MakeLevelFileDestination(
            folder + "/info.txt", InfoLevel, InfoLevel, EnableLogRotation, size, backups));
        logger.addDestination(DestinationFactory::MakeLevelFileDestination(
            folder + "/error.txt", WarnLevel, FatalLevel, EnableLogRotation, size, backups));
        logger.setLoggingLevel(InfoLevel);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("time"); // empty: no time recognised
        QTest::newRow("logger INFO") << "[INFO  2024-05-06T07:08:09.123 ] plain text" << 3
                                     << "2024-05-06 07:08:09.123";
        QTest::newRow("INFO holding error")
            << "[INFO  2024-05-06T07:08:09.123 ] src/a.cpp @ 5 errorString is empty" << 3
            << "2024-05-06 07:08:09.123";
        QTest::newRow("path holding Debug") << "[WARN  2024-05-06T07:08:09.123 ] build/Debug/x.cpp @ 1 warned"
                                            << 4 << "2024-05-06 07:08:09.123";
        QTest::newRow("other form: INFO and Error") << "INFO and Error here" << 5 << "";
        QTest::newRow("Warning word") << "only a Warning" << 4 << "";
        QTest::newRow("no word") << "nothing at all" << 0 << "";
        QTest::newRow("whole seconds") << "x [2024-05-06 07:08:09] y" << 0 << "2024-05-06 07:08:09.000";
        QTest::newRow("bracketed ms") << "[2024-05-06 07:08:09.123] y" << 0 << "2024-05-06 07:08:09.123";
        QTest::newRow("invalid date") << "at 2024-13-45 07:08:09.123 z" << 0 << "";
        QTest::newRow("no such day") << "at 2023-02-29T07:08:09.123 z" << 0 << "";
        QTest::newRow("hour 24") << "[2024-05-06 24:00:00]" << 0 << "";
        QTest::newRow("two blanks") << "[2024-05-06  07:08:09]" << 0 << "";
        QTest::newRow("source form") << "[error][2024-05-06 07:08:09.456] abc" << 5
                                     << "2024-05-06 07:08:09.456";
    }
    void parsing()
    {
        QFETCH(QString, line);
        QFETCH(int, level);
        QFETCH(QString, time);
        QCOMPARE(MultiLogMonitorWidget::parseLogLevel(line), level);
        QDateTime stamp;
        QCOMPARE(MultiLogMonitorWidget::parseTimestamp(line, stamp), !time.isEmpty());
        if (!time.isEmpty())
            QCOMPARE(stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), time);
    }

    // Lines exactly as the logger writes them, at its six levels.
    void loggerLines()
    {
        const QString path = m_dir.filePath(QStringLiteral("levels.txt"));
        Logger::instance().setLoggingLevel(TraceLevel);
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(path));
        QLOG_TRACE() << "error in the text";
        QLOG_DEBUG() << "Debug";
        QLOG_INFO() << "fatal";
        QLOG_WARN() << "trace";
        QLOG_ERROR() << "info";
        QLOG_FATAL() << "warning";
        Logger::instance().setLoggingLevel(InfoLevel);
        const QStringList lines = QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(MultiLogMonitorWidget::parseLogLevel(lines.at(i)), i + 1);
            QDateTime stamp;
            QVERIFY(MultiLogMonitorWidget::parseTimestamp(lines.at(i), stamp));
            QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
        }
    }

    void modelData()
    {
        LogMessage message;
        message.source = QStringLiteral("error");
        message.timestamp = QDateTime::fromString(QStringLiteral("2024-05-06 07:08:09.123"),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        message.message = QStringLiteral("abc");
        message.level = LogMessage::Error;
        message.color = QColor(QStringLiteral("#FF0000"));
        LogMessageModel model;
        model.setMessages({message});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0)), 0);
        const QModelIndex index = model.index(0);
        QCOMPARE(index.data().toString(), QStringLiteral("[error][2024-05-06 07:08:09.123] abc"));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("abc"));
        QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>(), QColor(QStringLiteral("#FF0000")));
        QVERIFY(!index.data(Qt::DecorationRole).isValid());
        QVERIFY(!model.index(1).data().isValid());
    }

    // "abc" highlighted twice in any case, on yellow; the rest in the level colour.
    void highlightPainting()
    {
        LogMessage message;
        message.source = QStringLiteral("log");
        message.message = QStringLiteral("ABC then abc");
        message.color = QColor(Qt::red);
        LogMessageModel model;
        model.setMessages({message});
        HighlightItemDelegate delegate;
        delegate.setHighlightText(QStringLiteral("abc"));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 600, 24);
        option.font = QApplication::font();
        option.fontMetrics = QFontMetrics(option.font);
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled;
        QImage image(600, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(option.font);
        delegate.paint(&painter, option, model.index(0));
        painter.end();
        int pieces = 0;
        bool inPiece = false;
        int red = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor top(image.pixel(x, 1));
            const bool yellow = top.red() > 240 && top.green() > 240 && top.blue() < 20;
            pieces += yellow && !inPiece ? 1 : 0;
            inPiece = yellow;
            for (int y = 0; y < image.height(); ++y) {
                const QColor pixel(image.pixel(x, y));
                red += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
            }
        }
        QCOMPARE(pieces, 2);
        QVERIFY(red > 10);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("step"); // what is changed before the look
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("check");
        QTest::newRow("source in brackets") << "filter [error][" << 3 << "error";
        QTest::newRow("level filter, none ticked") << "levels" << 0 << "";
        QTest::newRow("notices hidden") << "" << 5 << "no internal";
        QTest::newRow("notices with source filter off") << "sources off" << 6 << "internal";
        QTest::newRow("few sorted by time") << "" << 5 << "sorted";
    }
    void filter()
    {
        QFETCH(QString, step);
        QFETCH(int, shown);
        QFETCH(QString, check);
        const QString errorFile = m_dir.filePath(QStringLiteral("f_error.txt"));
        const QString infoFile = m_dir.filePath(QStringLiteral("f_info.txt"));
        QFile::remove(errorFile);
        QFile::remove(infoFile);
        append(errorFile, "[ERROR 2024-05-06T07:08:03.000 ] e1\n[ERROR 2024-05-06T07:08:01.000 ] e2\n");
        append(infoFile, "[INFO  2024-05-06T07:08:02.000 ] i1\n[INFO  2024-05-06T07:08:04.000 ] i2\n");
        MultiLogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("error"), errorFile);
        widget.addLogFile(QStringLiteral("info"), infoFile);
        QVERIFY(QMetaObject::invokeMethod(
            &widget, "processLogFileData", Q_ARG(QString, QStringLiteral("error")),
            Q_ARG(QStringList, {"[ERROR 2024-05-06T07:08:05.000 ] e3"}), Q_ARG(qint64, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(widget.shownMessages().size(), 5, kWait);
        if (step.startsWith(QLatin1String("filter ")))
            widget.findChild<QLineEdit *>(QStringLiteral("filterEdit"))->setText(step.mid(7));
        if (step == QLatin1String("levels"))
            widget.findChild<QCheckBox *>(QStringLiteral("levelSwitch"))->setChecked(true);
        if (step == QLatin1String("sources off"))
            widget.findChild<QCheckBox *>(QStringLiteral("sourceSwitch"))->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(widget.shownMessages().size(), shown, kWait);
        const QList<LogMessage> messages = widget.shownMessages();
        if (check == QLatin1String("error")) {
            for (const LogMessage &message : messages)
                QCOMPARE(message.source, QStringLiteral("error"));
        } else if (check == QLatin1String("no internal")) {
            for (const LogMessage &message : messages)
                QVERIFY(message.source != QLatin1String("Internal"));
        } else if (check == QLatin1String("internal")) {
            QCOMPARE(countWith(messages, QStringLiteral("Internal"), QStringLiteral("（来源：error）")), 1);
        } else if (check == QLatin1String("sorted")) {
            QStringList order;
            for (const LogMessage &message : messages)
                order << message.message.right(2);
            QCOMPARE(order, QStringList({"e2", "i1", "e1", "i2", "e3"}));
        }
    }

    // 800 matches: the newest 500, in history order; 150: all of them, by time.
    void shownWindow()
    {
        const QString file = m_dir.filePath(QStringLiteral("window.txt"));
        append(file, QByteArray());
        MultiLogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("log"), file);
        QStringList lines;
        for (int i = 0; i < 800; ++i)
            lines << QStringLiteral("[INFO  2024-05-06T07:%1:%2.000 ] n%3")
                         .arg(59 - i / 60, 2, 10, QLatin1Char('0'))
                         .arg(59 - i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i);
        QVERIFY(QMetaObject::invokeMethod(&widget, "processLogFileData",
                                          Q_ARG(QString, QStringLiteral("log")), Q_ARG(QStringList, lines),
                                          Q_ARG(qint64, 0)));
        const auto lastShown = [&widget] {
            const QList<LogMessage> shown = widget.shownMessages();
            return shown.isEmpty() ? QString() : shown.last().message;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), lines.at(799), kWait);
        QCOMPARE(widget.shownMessages().size(), 500);
        QCOMPARE(widget.shownMessages().first().message, lines.at(300));
        QCOMPARE(widget.shownMessages().last().message, lines.at(799));

        widget.clearMessages();
        QVERIFY(QMetaObject::invokeMethod(&widget, "processLogFileData",
                                          Q_ARG(QString, QStringLiteral("log")),
                                          Q_ARG(QStringList, lines.mid(0, 150)), Q_ARG(qint64, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(widget.shownMessages().size(), 150, kWait);
        QCOMPARE(widget.shownMessages().first().message, lines.at(149));
        QCOMPARE(widget.shownMessages().last().message, lines.at(0));
    }

    // Hand-backs that arrive while a batch is worked follow it in order, without a notice.
    void handBacksDuringABatch()
    {
        const QString file = m_dir.filePath(QStringLiteral("batch.txt"));
        append(file, QByteArray());
        MultiLogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("log"), file);
        widget.setBatchTurnInterval(0);
        QVERIFY(QMetaObject::invokeMethod(&widget, "processLogFileData", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("log")), Q_ARG(QStringList, {"q1"}),
                                          Q_ARG(qint64, 10)));
        QVERIFY(QMetaObject::invokeMethod(&widget, "processLogFileData", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("log")), Q_ARG(QStringList, {"q2"}),
                                          Q_ARG(qint64, 20)));
        QStringList batch;
        for (int i = 0; i < 120; ++i)
            batch << QStringLiteral("b%1").arg(i);
        widget.processLogFileData(QStringLiteral("log"), batch, 5);
        QStringList order;
        for (const LogMessage &message : widget.allMessages())
            order << message.message;
        const QStringList expected = QStringList{QStringLiteral("[信息] 采集到 120 条日志（来源：log）")} +
                                     batch + QStringList{QStringLiteral("q1"), QStringLiteral("q2")};
        QCOMPARE(order, expected);
        QCOMPARE(widget.logFiles().value(QStringLiteral("log")).position, qint64(20));
    }

    // A burst larger than one read is read on to its end: the history ends with the burst's
    // last line, and a line after it comes last.
    void burstIsReadToTheEnd_data()
    {
        QTest::addColumn<bool>("oneWrite");
        QTest::newRow("in one write") << true;
        QTest::newRow("line by line") << false;
    }

    void burstIsReadToTheEnd()
    {
        QFETCH(bool, oneWrite);
        const QString file = m_dir.filePath(QStringLiteral("burst%1.txt").arg(oneWrite));
        append(file, QByteArray());
        MultiLogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("burst"), file);
        QByteArray lines;
        for (int i = 0; i < 2500; ++i) {
            const QByteArray line = "burst line " + QByteArray::number(i) + '\n';
            if (oneWrite)
                lines += line;
            else
                append(file, line);
        }
        append(file, lines);
        const auto lastOfBurst = [&widget] {
            QString last;
            for (const LogMessage &message : widget.allMessages()) {
                if (message.source == QLatin1String("burst"))
                    last = message.message;
            }
            return last;
        };
        QVERIFY(QMetaObject::invokeMethod(&widget, "onLogFileChanged", Q_ARG(QString, file)));
        QTRY_VERIFY_WITH_TIMEOUT(!widget.isReading(), kWait);
        QCOMPARE(lastOfBurst(), QStringLiteral("burst line 2499"));
        QCOMPARE(countWith(widget.allMessages(), QStringLiteral("burst"), QStringLiteral("burst line 0")), 1);

        append(file, "burst line 2500\n");
        QVERIFY(QMetaObject::invokeMethod(&widget, "onLogFileChanged", Q_ARG(QString, file)));
        QTRY_VERIFY_WITH_TIMEOUT(!widget.isReading(), kWait);
        QCOMPARE(lastOfBurst(), QStringLiteral("burst line 2500"));
    }

    // The dialog as the tester window makes it, over the logger's four files rotating small.
    void live()
    {
        Configurations::get()->setLanguage(QStringLiteral("en"));
        QWidget tester;
        auto *dialog = new MultiLogViewerDialog(QStringLiteral("多日志监控"), &tester);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("多日志监控"));
        QCOMPARE(dialog->parentWidget(), &tester);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->text(),
                 QStringLiteral("Close"));
        MultiLogMonitorWidget *widget = dialog->monitor();
        QCOMPARE(widget->logFiles().keys(), QStringList({"debug", "error", "info", "log"}));
        QCOMPARE(widget->readerPool()->maxThreadCount(), MultiLogMonitorWidget::ReaderThreads);
        const int globalThreads = QThreadPool::globalInstance()->maxThreadCount();

        for (int round = 0; round < 15; ++round) {
            for (int i = 0; i < 20; ++i) {
                const int n = round * 20 + i;
                if (n % 3 == 0)
                    QLOG_ERROR().nospace() << "live line " << n;
                else
                    QLOG_INFO().nospace() << "live line " << n;
            }
            // Two quick changes for one file: one read, then one more.
            QVERIFY(QMetaObject::invokeMethod(widget, "onLogFileChanged",
                                              Q_ARG(QString, widget->logFiles().value("log").filePath)));
            QVERIFY(QMetaObject::invokeMethod(widget, "onLogFileChanged",
                                              Q_ARG(QString, widget->logFiles().value("log").filePath)));
            QTRY_VERIFY_WITH_TIMEOUT(!widget->isReading(), kWait);
        }
        widget->collectLogData();
        QVERIFY(widget->allMessages().last().message.endsWith(QStringLiteral("已启动 4 个文件采集任务")));
        QTRY_VERIFY_WITH_TIMEOUT(!widget->isReading(), kWait);
        // New lines refresh 50 ms later; a refresh within 100 ms of the last waits for the rest.
        QTRY_VERIFY_WITH_TIMEOUT(!widget->refreshTimer()->isActive(), kWait);
        QVERIFY(QMetaObject::invokeMethod(widget, "processNewLogLines", Q_ARG(QStringList, {"x"}),
                                          Q_ARG(QString, QStringLiteral("log"))));
        QVERIFY(widget->refreshTimer()->isActive());
        QCOMPARE(widget->refreshTimer()->interval(), MultiLogMonitorWidget::NewLinesDelayMs);
        QTRY_VERIFY_WITH_TIMEOUT(!widget->refreshTimer()->isActive(), kWait);
        widget->updateMessageView();
        widget->updateMessageView();
        QVERIFY(widget->refreshTimer()->isActive());
        QVERIFY(widget->refreshTimer()->interval() <= MultiLogMonitorWidget::ThrottleMs);
        const QList<LogMessage> history = widget->allMessages();
        for (int n = 0; n < 300; ++n) {
            const QString end = QStringLiteral(" live line %1").arg(n);
            QCOMPARE(countWith(history, QStringLiteral("log"), end), 1);
            const QString levelFile = n % 3 ? QStringLiteral("info") : QStringLiteral("error");
            const QString otherFile = n % 3 ? QStringLiteral("error") : QStringLiteral("info");
            QCOMPARE(countWith(history, levelFile, end), 1);
            QCOMPARE(countWith(history, otherFile, end), 0);
        }
        QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), globalThreads);

        widget->findChild<QLineEdit *>(QStringLiteral("filterEdit"))->setText(QStringLiteral("live line 7"));
        QCOMPARE(widget->refreshTimer()->interval(), MultiLogMonitorWidget::FilterDelayMs);
        QVERIFY(widget->refreshTimer()->isActive());

        LogCapture capture(DebugLevel);
        const QPointer<MultiLogViewerDialog> guard(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kWait);
        QCOMPARE(capture.linesAt(DebugLevel, QStringLiteral("MultiLogViewerDialog destroyed")).size(), 1);
    }

    void closeCaption_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::newRow("zh") << "ZH_cn"
                            << "关闭";
        QTest::newRow("cht") << "cht"
                             << "关闭";
        QTest::newRow("en") << "en_US"
                            << "Close";
    }
    void closeCaption()
    {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        Configurations::get()->setLanguage(language);
        MultiLogViewerDialog dialog(QStringLiteral("t"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->text(), caption);
        QCOMPARE(dialog.minimumSize(), QSize(1000, 700));
    }

    // A read still running when the widget goes hands back to nothing.
    void taskAfterClose()
    {
        const QString file = m_dir.filePath(QStringLiteral("late.txt"));
        append(file, QByteArray());
        auto *widget = new MultiLogMonitorWidget;
        widget->addLogFile(QStringLiteral("late"), file);
        QByteArray lines;
        for (int i = 0; i < 5000; ++i)
            lines.append("[INFO  2024-05-06T07:08:09.123 ] late line ")
                .append(QByteArray::number(i))
                .append('\n');
        append(file, lines);
        QVERIFY(QMetaObject::invokeMethod(widget, "onLogFileChanged", Q_ARG(QString, file)));
        delete widget;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    void truncation()
    {
        // Fill the files close to their rotation size.
        for (int i = 0; i < 30; ++i)
            QLOG_INFO().nospace() << "before truncation " << i;
        QLOG_ERROR() << "an error before";
        MultiLogViewerDialog dialog(QStringLiteral("t"));
        MultiLogMonitorWidget *widget = dialog.monitor();
        const QString log = logFolder() + QStringLiteral("/log.txt");
        const QByteArray backup = readAll(log + QStringLiteral(".1"));
        const QByteArray current = readAll(log);
        QVERIFY(!current.isEmpty());
        {
            BoxAnswerer no({QMessageBox::No});
            widget->clearLogFiles();
            QCOMPARE(no.seen,
                     QStringList{QStringLiteral("确认清空|确定要清空所有日志文件吗？此操作无法撤销。")});
        }
        QCOMPARE(readAll(log), current);
        {
            BoxAnswerer yes({QMessageBox::Yes, QMessageBox::Ok});
            widget->clearLogFiles();
            QCOMPARE(yes.seen.value(1), QStringLiteral("清空完成|已成功清空 4 个日志文件。"));
        }
        for (const char *name : {"log", "error", "info", "debug"}) {
            QCOMPARE(widget->logFiles().value(name).position, qint64(0));
            QCOMPARE(QFileInfo(widget->logFiles().value(name).filePath).size(), qint64(0));
        }
        // The logger's next lines start the emptied file, its rotation counting from 0.
        for (int i = 0; i < 30; ++i)
            QLOG_INFO().nospace() << "after truncation " << i;
        QVERIFY(readAll(log).split('\n').first().endsWith("after truncation 0"));
        QVERIFY(readAll(log).contains("after truncation 29"));
        QVERIFY(!readAll(log).contains("before truncation"));
        QCOMPARE(readAll(log + QStringLiteral(".1")), backup);

        // One file that cannot be emptied: the others are.
        const QString debug = logFolder() + QStringLiteral("/debug.txt");
        QVERIFY(QFile::remove(debug));
        QVERIFY(QDir().mkdir(debug));
        LogCapture capture(InfoLevel);
        {
            BoxAnswerer yes({QMessageBox::Yes, QMessageBox::Ok});
            widget->clearLogFiles();
            QCOMPARE(yes.seen.size(), 2);
            const QStringList text = yes.seen.at(1).split('\n');
            QCOMPARE(text.value(0), QStringLiteral("部分清空成功|已清空 3 个日志文件，但以下文件清空失败："));
            QVERIFY2(text.value(1).startsWith(debug + QStringLiteral(" (")), qPrintable(yes.seen.at(1)));
        }
        QCOMPARE(capture.linesAt(ErrorLevel, QStringLiteral("清空日志文件失败: ") + debug).size(), 1);
        // Emptied: only the ERROR line written since.
        QVERIFY(!readAll(log).contains("after truncation"));
        QVERIFY(readAll(log).contains("清空日志文件失败"));
        QVERIFY(QDir().rmdir(debug));
    }

    void copyAndDetail()
    {
        const QString file = m_dir.filePath(QStringLiteral("copy.txt"));
        append(file, "[INFO  2024-05-06T07:08:01.000 ] a\n[INFO  2024-05-06T07:08:02.000 ] b\n"
                     "[WARN  2024-05-06T07:08:03.000 ] c\n");
        MultiLogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("info"), file);
        widget.updateMessageView();
        QTRY_COMPARE_WITH_TIMEOUT(widget.shownMessages().size(), 3, kWait);

        QScopedPointer<QMenu> empty(widget.createContextMenu());
        QVERIFY(!empty->findChild<QAction *>(QStringLiteral("copyAction"))->isEnabled());
        QListView *view = widget.listView();
        for (int row : {2, 1, 0})
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
        QScopedPointer<QMenu> menu(widget.createContextMenu());
        QAction *copy = menu->findChild<QAction *>(QStringLiteral("copyAction"));
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("[info][2024-05-06 07:08:01.000] [INFO  2024-05-06T07:08:01.000 ] a\n"
                                "[info][2024-05-06 07:08:02.000] [INFO  2024-05-06T07:08:02.000 ] b\n"
                                "[info][2024-05-06 07:08:03.000] [WARN  2024-05-06T07:08:03.000 ] c\n"));

        QString shown;
        QTimer::singleShot(0, [&] {
            if (auto *detail = qobject_cast<LogDetailDialog *>(QApplication::activeModalWidget())) {
                shown = detail->message();
                detail->accept();
            }
        });
        QVERIFY(QMetaObject::invokeMethod(&widget, "onMessageDoubleClicked",
                                          Q_ARG(QModelIndex, view->model()->index(2, 0))));
        QCOMPARE(shown, QStringLiteral("[2024-05-06 07:08:03.000]\n[info]\n[WARNING]\n\n"
                                       "[WARN  2024-05-06T07:08:03.000 ] c"));
        // The selected row's source is the one reload and the open buttons act on.
        view->setCurrentIndex(view->model()->index(0, 0));
        QCOMPARE(widget.currentSource(), QStringLiteral("info"));
    }
};

KELVARIN_TEST_MAIN(TestMultiLogMonitor)
#include "tst_app_multi_log_monitor.moc"
