// The log monitor widget: following files through their growth, rotation, truncation and
// deletion; whole loads of huge files; the viewer's snapshot; path lookup, filter and highlight.
#include "LogCapture.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "form/dialog/PakageHelperDialog.h"
#include "form/tester/HighlightDelegate.h"
#include "form/tester/LogMonitorWidget.h"
#include "form/tester/MultiLogMonitorWidget.h"
#include "util/AppHelper.h"
#include "util/LogFollower.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

using namespace KelvarinTest;

namespace {

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray numberedLines(int from, int count)
{
    QByteArray bytes;
    bytes.reserve(count * 16);
    for (int i = from; i < from + count; ++i)
        bytes.append("entry ").append(QByteArray::number(i)).append('\n');
    return bytes;
}

QStringList numbered(int from, int count)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QStringLiteral("entry %1").arg(i);
    return lines;
}

void changed(LogMonitorWidget &widget, const QString &path)
{
    QVERIFY(QMetaObject::invokeMethod(&widget, "onLogFileChanged", Q_ARG(QString, path)));
}

void poll(LogMonitorWidget &widget)
{
    QVERIFY(QMetaObject::invokeMethod(&widget, "onCheckLogFile"));
}

QStringList notice(const QString &path)
{
    return {QStringLiteral("日志文件暂不存在: %1").arg(path),
            QStringLiteral("请检查以下可能的原因:"),
            QStringLiteral("1. 应用程序尚未启动或生成日志"),
            QStringLiteral("2. 日志文件路径配置错误"),
            QStringLiteral("3. 文件权限不足"),
            QString(),
            QStringLiteral("文件一旦创建将自动开始监听...")};
}

template <typename T> T *child(QObject &parent, const char *name)
{
    T *object = parent.findChild<T *>(QLatin1String(name));
    if (!object)
        qFatal("no %s", name);
    return object;
}

const char *const kButtons[] = {"startButton",   "stopButton",   "openFileButton",
                                "openDirButton", "reloadButton", "clearButton"};

// One row painted by the delegate on white.
QImage paintRow(QStyledItemDelegate &delegate, const QString &text, bool selected)
{
    QStringListModel model({text});
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, 24);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QImage image(600, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0));
    painter.end();
    return image;
}

bool near(QRgb pixel, const QColor &color)
{
    return qAbs(qRed(pixel) - color.red()) <= 3 && qAbs(qGreen(pixel) - color.green()) <= 3 &&
           qAbs(qBlue(pixel) - color.blue()) <= 3;
}

// Runs of the colour along a row of pixels, as [from, to) spans.
QVector<QPair<int, int>> runs(const QImage &image, int y, const QColor &color)
{
    QVector<QPair<int, int>> spans;
    int from = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool in = x < image.width() && near(image.pixel(x, y), color);
        if (in && from < 0)
            from = x;
        if (!in && from >= 0) {
            spans.append({from, x});
            from = -1;
        }
    }
    return spans;
}

} // namespace

class TestLogMonitorWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_madeFolders;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file below the folder, made with its folders; the top folder is removed at the end.
    QString makeFile(const QString &folder, const QString &relative)
    {
        const QString file = QDir::cleanPath(folder + QLatin1Char('/') + relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        append(file, "x\n");
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
    }
    void cleanupTestCase()
    {
        for (const QString &folder : qAsConst(m_madeFolders))
            QDir(folder).removeRecursively();
    }

    void form()
    {
        LogMonitorWidget widget;
        QVERIFY(widget.sources().isEmpty());
        QVERIFY(widget.currentSource().isEmpty());
        QVERIFY(!widget.isListening());
        auto *presets = child<QComboBox>(widget, "presetCombo");
        QCOMPARE(presets->count(), 5);
        QCOMPARE(presets->currentText(), QStringLiteral("全部"));
        const QMap<QString, QString> expected{{QStringLiteral("全部"), QString()},
                                              {QStringLiteral("错误"), QStringLiteral("error")},
                                              {QStringLiteral("警告"), QStringLiteral("warning")},
                                              {QStringLiteral("信息"), QStringLiteral("info")},
                                              {QStringLiteral("调试"), QStringLiteral("debug")}};
        QCOMPARE(widget.filterPresets(), expected);
        QVERIFY(child<QLineEdit>(widget, "filterEdit")->text().isEmpty());
        QVERIFY(child<QPushButton>(widget, "startButton")->isEnabled());
        QVERIFY(!child<QPushButton>(widget, "stopButton")->isEnabled());

        child<QPushButton>(widget, "startButton")->click();
        QVERIFY(widget.isListening());
        QCOMPARE(widget.pollTimer()->interval(), 1000);
        QVERIFY(widget.pollTimer()->isActive());
        QVERIFY(!child<QPushButton>(widget, "startButton")->isEnabled());
        child<QPushButton>(widget, "stopButton")->click();
        QVERIFY(!widget.pollTimer()->isActive());
    }

    // A line half written when a view loads its log shows once, whole, when it is completed.
    void halfWrittenLineShowsOnce_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("log monitor") << "LogMonitorWidget";
        QTest::newRow("multi-log monitor") << "MultiLogMonitorWidget";
        QTest::newRow("package helper") << "PakageHelperDialog";
    }

    void halfWrittenLineShowsOnce()
    {
        QFETCH(QString, view);
        const QString file = view == QLatin1String("PakageHelperDialog")
                                 ? AppHelper::GetAppDataPath() + QStringLiteral("/logs/log.txt")
                                 : path(view + QStringLiteral(".log"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::remove(file);
        append(file, "first\nsec");
        const QStringList expected{QStringLiteral("first"), QStringLiteral("second half")};
        if (view == QLatin1String("LogMonitorWidget")) {
            LogMonitorWidget widget;
            widget.addLogFile(QStringLiteral("app"), file);
            widget.loadLogFile(QStringLiteral("app"));
            append(file, "ond half\n");
            changed(widget, file);
            QCOMPARE(widget.shownLines(), expected);
        } else if (view == QLatin1String("MultiLogMonitorWidget")) {
            MultiLogMonitorWidget widget;
            // Adding loads the file.
            widget.addLogFile(QStringLiteral("log"), file);
            append(file, "ond half\n");
            QVERIFY(QMetaObject::invokeMethod(&widget, "onLogFileChanged", Q_ARG(QString, file)));
            QTRY_VERIFY_WITH_TIMEOUT(!widget.isReading(), 20000);
            QStringList shown;
            for (const LogMessage &message : widget.allMessages()) {
                if (message.source == QLatin1String("log"))
                    shown << message.message;
            }
            QCOMPARE(shown, expected);
        } else {
            PakageHelperDialog dialog;
            auto *model =
                qobject_cast<QStringListModel *>(dialog.findChild<QListView *>("listView")->model());
            QVERIFY(QMetaObject::invokeMethod(&dialog, "checkLogFile"));
            append(file, "ond half\n");
            QVERIFY(QMetaObject::invokeMethod(&dialog, "checkLogFile"));
            QCOMPARE(model->stringList(), expected);
        }
    }

    void following()
    {
        const QString file = path(QStringLiteral("follow.log"));
        append(file, "before adding\n");
        LogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("app"), file);
        QCOMPARE(widget.currentSource(), QStringLiteral("app"));
        QCOMPARE(widget.shownLines(), QStringList());

        append(file, "[INFO  2024-05-06T07:08:09.123 ] first ha");
        changed(widget, file);
        QCOMPARE(widget.shownLines(), QStringList());
        append(file, "lf\n");
        changed(widget, file);
        QCOMPARE(widget.shownLines(),
                 QStringList{QStringLiteral("[INFO  2024-05-06T07:08:09.123 ] first half")});

        const QByteArray han = QStringLiteral("汉字").toUtf8();
        append(file, han.left(4));
        changed(widget, file);
        append(file, han.mid(4) + "\n");
        poll(widget);
        QCOMPARE(widget.shownLines().last(), QStringLiteral("汉字"));

        append(file, numberedLines(0, 1500));
        changed(widget, file);
        QCOMPARE(widget.sources().value(QStringLiteral("app")).lines, numbered(500, 1000));
        QCOMPARE(widget.shownLines(), numbered(500, 1000));

        append(file, "\n\n\r\n");
        changed(widget, file);
        QCOMPARE(widget.shownLines().size(), 1000);
        widget.onLogMessage(QString());
        QCOMPARE(widget.shownLines().size(), 1000);
        QCOMPARE(widget.shownLines().last(), QString());

        widget.clearMessages();
        QCOMPARE(widget.shownLines(), QStringList());
        append(file, "after clearing\n");
        changed(widget, file);
        QCOMPARE(widget.shownLines(), QStringList{QStringLiteral("after clearing")});
    }

    // A 1 GiB sparse file ending in 1500 lines: its last 1000, read from its tail alone.
    void reloadHugeFile()
    {
        const QString file = path(QStringLiteral("huge.log"));
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(1) << 30));
        sparse.close();
        append(file, "\n" + numberedLines(0, 1500));
        LogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("huge"), file);
        const LogFollower *follower = widget.sources().value(QStringLiteral("huge")).follower.data();
        QVERIFY(follower->bytesRead() <= LogFollower::ChunkBytes);
        widget.reloadCurrentLog();
        QCOMPARE(widget.shownLines(), numbered(500, 1000));
        QVERIFY2(follower->bytesRead() < 256 * 1024, qPrintable(QString::number(follower->bytesRead())));
    }

    // The viewer's order of calls: a snapshot of the file's last 1000 lines, nothing followed.
    void asTheViewerDrivesIt()
    {
        const QString file = path(QStringLiteral("viewer.log"));
        append(file, numberedLines(0, 1500));
        QDialog dialog;
        auto *widget = new LogMonitorWidget(&dialog);
        widget->addLogFile(QStringLiteral("应用配置"), file);
        widget->reloadCurrentLog();
        widget->setControlsVisible(false);
        QCOMPARE(widget->shownLines(), numbered(500, 1000));
        for (const char *name : kButtons)
            QVERIFY2(child<QPushButton>(*widget, name)->isHidden(), name);
        QVERIFY(!child<QComboBox>(*widget, "sourceCombo")->isHidden());
        QVERIFY(!child<QLineEdit>(*widget, "highlightEdit")->isHidden());
        QVERIFY(!widget->isListening());
        QVERIFY(widget->watchedFiles().isEmpty());
        QVERIFY(!widget->pollTimer()->isActive());
    }

    void pathLookup_data()
    {
        QTest::addColumn<QString>("where"); // app, up1, up2, cwd, none, abs
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("program folder") << "app"
                                        << "lm_%1/logs/a.txt"
                                        << "";
        QTest::newRow("one above") << "up1"
                                   << "lm_%1/logs/b.txt"
                                   << "";
        QTest::newRow("two above") << "up2"
                                   << "lm_%1/logs/c.txt"
                                   << "";
        QTest::newRow("working folder") << "cwd"
                                        << "lm_%1/logs/d.txt"
                                        << "";
        QTest::newRow("leading slash") << "up1"
                                       << "/lm_%1/logs/e.txt"
                                       << "";
        QTest::newRow("system path") << "abs"
                                     << "%2/f.txt"
                                     << "";
        QTest::newRow("double slash") << "none"
                                      << "//lm_%1/g.txt"
                                      << "绝对路径日志文件不存在，但仍添加到列表: src -> //lm_%1/g.txt";
        QTest::newRow("missing") << "none"
                                 << "lm_%1/logs/h.txt"
                                 << "日志文件不存在，但仍添加到列表: src 尝试的路径: lm_%1/logs/h.txt";
    }
    void pathLookup()
    {
        QFETCH(QString, where);
        QFETCH(QString, given);
        QFETCH(QString, expectedLog);
        const QString tag = QString::number(QCoreApplication::applicationPid());
        given.replace(QLatin1String("%1"), tag).replace(QLatin1String("%2"), m_dir.path());
        expectedLog.replace(QLatin1String("%1"), tag);
        const QString appDir = AppHelper::getAppDir();
        const QMap<QString, QString> roots{{QStringLiteral("app"), appDir},
                                           {QStringLiteral("up1"), QDir::cleanPath(appDir + "/..")},
                                           {QStringLiteral("up2"), QDir::cleanPath(appDir + "/../..")},
                                           {QStringLiteral("cwd"), QDir::currentPath()}};
        QString expected;
        if (where == QLatin1String("abs")) {
            expected = given;
            append(given, "x\n");
        } else if (roots.contains(where)) {
            QString relative = given.startsWith(QLatin1Char('/')) ? given.mid(1) : given;
            expected = makeFile(roots.value(where), relative);
            m_madeFolders << roots.value(where) + QStringLiteral("/lm_") + tag;
            // The same name one step later in the order does not win.
            if (where == QLatin1String("up1"))
                m_madeFolders << QFileInfo(makeFile(QDir::currentPath(), relative)).absolutePath();
        } else if (given.startsWith(QLatin1String("//"))) {
            expected = given;
        } else {
            expected = QDir::cleanPath(appDir + QLatin1Char('/') + given);
        }

        LogCapture capture(QsLogging::InfoLevel);
        LogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("src"), given);
        QCOMPARE(widget.sources().value(QStringLiteral("src")).path, expected);
        const QStringList lines = capture.linesAt(QsLogging::InfoLevel, QStringLiteral("仍添加到列表"));
        if (expectedLog.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().endsWith(expectedLog), qPrintable(lines.first()));
        }
        // A second add of the name keeps the first path.
        widget.addLogFile(QStringLiteral("src"), path(QStringLiteral("other.log")));
        QCOMPARE(widget.sources().value(QStringLiteral("src")).path, expected);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QStringList>("expected");
        const QStringList lines{"ERROR one", "a Warning two", "info three", "error four", "WARNING five"};
        QTest::newRow("none") << ""
                              << "" << false << lines;
        QTest::newRow("any case") << ""
                                  << "eRRor" << false << QStringList{"ERROR one", "error four"};
        QTest::newRow("preset 警告") << "警告"
                                     << "warning" << false << QStringList{"a Warning two", "WARNING five"};
        QTest::newRow("no wildcard") << ""
                                     << "err*" << false << QStringList();
        QTest::newRow("notice filtered") << ""
                                         << "原因" << true << QStringList{"请检查以下可能的原因:"};
        // The notice names the temporary folder, whose random part may hold any ASCII letters.
        QTest::newRow("notice gone") << ""
                                     << "§§" << true << QStringList();
    }
    void filter()
    {
        QFETCH(QString, preset);
        QFETCH(QString, filter);
        QFETCH(bool, missing);
        QFETCH(QStringList, expected);
        const QString file = path(QStringLiteral("filter.log"));
        QFile::remove(file);
        append(file, "ERROR one\na Warning two\ninfo three\nerror four\nWARNING five\n");
        LogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("f"), file);
        widget.reloadCurrentLog();
        if (missing) {
            QFile::remove(file);
            poll(widget);
        }
        if (preset.isEmpty()) {
            child<QLineEdit>(widget, "filterEdit")->setText(filter);
        } else {
            child<QComboBox>(widget, "presetCombo")->setCurrentText(preset);
            QCOMPARE(child<QLineEdit>(widget, "filterEdit")->text(), filter);
        }
        QCOMPARE(widget.shownLines(), expected);
    }

    void presets()
    {
        LogMonitorWidget widget;
        auto *box = child<QComboBox>(widget, "presetCombo");
        auto *filter = child<QLineEdit>(widget, "filterEdit");
        widget.addFilterPreset(QStringLiteral("语言"), QStringLiteral("zh"));
        widget.addFilterPreset(QStringLiteral("语言"), QStringLiteral("en"));
        QCOMPARE(box->count(), 7);
        QCOMPARE(box->itemText(5), box->itemText(6));
        box->setCurrentIndex(5);
        QCOMPARE(filter->text(), QStringLiteral("en"));

        widget.clearFilterPresets();
        QCOMPARE(box->count(), 0);
        QVERIFY(widget.filterPresets().isEmpty());
        QCOMPARE(filter->text(), QStringLiteral("en"));
        // Into an empty box the first preset applies at once.
        widget.addFilterPreset(QStringLiteral("全部"), QString());
        QCOMPARE(filter->text(), QString());
    }

    // "error" in three letter cases: three yellow pieces with black letters; on a selected row
    // the yellow lies at alpha 150 over the selection colour.
    void highlight_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("plain") << false;
        QTest::newRow("selected") << true;
    }
    void highlight()
    {
        QFETCH(bool, selected);
        HighlightDelegate delegate;
        delegate.setHighlightText(QStringLiteral("error"));
        const QImage image = paintRow(delegate, QStringLiteral("an error, ERROR and Error here"), selected);
        QColor yellow(255, 255, 0);
        if (selected) {
            const QColor base = QApplication::palette().color(QPalette::Highlight);
            yellow = QColor((255 * 150 + base.red() * 105) / 255, (255 * 150 + base.green() * 105) / 255,
                            (base.blue() * 105) / 255);
        }
        const auto pieces = runs(image, 1, yellow);
        QCOMPARE(pieces.size(), 3);
        for (const auto &piece : pieces) {
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = piece.first; x < piece.second; ++x)
                    dark += near(image.pixel(x, y), Qt::black) ? 1 : 0;
            QVERIFY(dark > 5);
        }
    }

    void emptyHighlightLeavesTheBaseDelegate()
    {
        HighlightDelegate delegate;
        QStyledItemDelegate base;
        for (bool selected : {false, true})
            QCOMPARE(paintRow(delegate, QStringLiteral("an error"), selected),
                     paintRow(base, QStringLiteral("an error"), selected));
    }

    // The program's logger rotating logs/log.txt at its smallest size while the widget listens.
    void loggerRotation()
    {
        using namespace QsLogging;
        const QString folder = path(QStringLiteral("logs"));
        QDir().mkpath(folder);
        const QString log = folder + QStringLiteral("/log.txt");
        Logger &logger = Logger::instance();
        logger.setLoggingLevel(InfoLevel);
        logger.addDestination(DestinationFactory::MakeFileDestination(log, EnableLogRotation,
                                                                      MaxSizeBytes(4096), MaxOldLogCount(5)));
        LogMonitorWidget widget;
        widget.addLogFile(QStringLiteral("log"), log);
        widget.setListening(true);
        QCOMPARE(widget.watchedFiles(), QStringList{log});
        for (int i = 0; i < 400; ++i) {
            QLOG_INFO().nospace() << "rotating entry " << i;
            if (i % 20 == 19) {
                // The watcher's own notices come first, as in the running program.
                QCoreApplication::processEvents();
                poll(widget);
            }
        }
        poll(widget);
        const QStringList shown = widget.shownLines().filter(QStringLiteral("rotating entry"));
        QCOMPARE(shown.size(), 400);
        for (int i = 0; i < 400; ++i)
            QVERIFY2(shown.at(i).endsWith(QStringLiteral("rotating entry %1").arg(i)),
                     qPrintable(shown.at(i)));
        QVERIFY(widget.sources().value(QStringLiteral("log")).follower->restarts() >= 5);
        QCOMPARE(widget.watchedFiles(), QStringList{log});

        // Truncated in place: read from its start.
        QVERIFY(QFile::resize(log, 0));
        QLOG_INFO().nospace() << "after truncation";
        poll(widget);
        QVERIFY(widget.shownLines().last().endsWith(QLatin1String("after truncation")));

        // Deleted: the notice; followed again once the logger has made it anew.
        QVERIFY(QFile::remove(log));
        poll(widget);
        QCOMPARE(widget.shownLines(), notice(log));
        QVERIFY(widget.watchedFiles().isEmpty());
        for (int i = 0; i < 1000 && !QFile::exists(log); ++i)
            QLOG_INFO().nospace() << "into the deleted file " << i;
        QVERIFY(QFile::exists(log));
        QLOG_INFO().nospace() << "back again";
        poll(widget);
        QVERIFY(widget.shownLines().last().endsWith(QLatin1String("back again")));
        QCOMPARE(widget.watchedFiles(), QStringList{log});
        logger.setLoggingLevel(OffLevel);
    }
};

KELVARIN_TEST_MAIN(TestLogMonitorWidget)
#include "tst_app_log_monitor_widget.moc"
