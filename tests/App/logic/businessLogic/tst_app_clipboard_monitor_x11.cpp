// The clipboard snapshot against contents owned by another process: each target comes back
// byte for byte after another program replaced it, and a copy made after the capture is kept.
// A highlight fetches the clipboard's bytes only for a word-capture layer that may write it.
#include "FakeWordCapture.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/ClipboardMonitor.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

namespace {

using Contents = QMap<QString, QByteArray>;

// Targets every owner answers that are no contents.
bool isContentTarget(const QString &target)
{
    static const QStringList meta{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"};
    return !target.isEmpty() && !meta.contains(target);
}

QByteArray pngBytes()
{
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestClipboardMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<QProcess> owner;
    std::unique_ptr<QProcess> selectionOwner;

    // How many times the owner served each of its formats so far.
    QMap<QString, int> served()
    {
        QMap<QString, int> counts;
        owner->readAllStandardOutput();
        owner->write("count\n");
        QByteArray said;
        QDeadlineTimer deadline(20000);
        while (!said.endsWith("end\n") && !deadline.hasExpired()) {
            owner->waitForReadyRead(100);
            said += owner->readAllStandardOutput();
        }
        for (const QByteArray &line : said.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                counts.insert(QString::fromUtf8(parts.at(0)), parts.at(1).toInt());
        }
        return counts;
    }

    // xclip's output for the target, or null when it failed; the event loop runs meanwhile, so
    // this process can answer as the owner.
    QByteArray readTarget(const QString &target)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-o"});
        if (!xclip.waitForStarted(5000))
            return QByteArray();
        QDeadlineTimer deadline(20000);
        while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        if (xclip.state() != QProcess::NotRunning || xclip.exitCode() != 0)
            return QByteArray();
        QByteArray out = xclip.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    }

    Contents readAll()
    {
        Contents contents;
        const QByteArray targets = readTarget(QStringLiteral("TARGETS"));
        for (const QByteArray &line : targets.split('\n')) {
            const QString target = QString::fromUtf8(line.trimmed());
            if (isContentTarget(target))
                contents.insert(target, readTarget(target));
        }
        return contents;
    }

    // Another program takes the clipboard with that text.
    void copyElsewhere(const QByteArray &text)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"});
        QVERIFY(xclip.waitForStarted(5000));
        xclip.write(text);
        xclip.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(xclip.state(), QProcess::NotRunning, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(readTarget(QStringLiteral("UTF8_STRING")), text, 20000);
    }

    void startOwner(const Contents &formats)
    {
        QStringList args;
        int index = 0;
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            const QString path = dir.filePath(QString::number(index++));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
            file.close();
            args << it.key() << path;
        }
        owner = std::make_unique<QProcess>();
        owner->start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_clipboard"), args);
        QVERIFY(owner->waitForStarted(5000));
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += owner->readAllStandardOutput()).contains("ready"),
                                  owner->readAllStandardError().constData(), 20000);
    }

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            QSKIP("needs an X display and xclip");
        QVERIFY(dir.isValid());
    }

    void cleanup()
    {
        GetwordTranslateImpl::getInstance()->stop();
        FreeGetWordLib();
        FakeWordCapture::uninstall();
        if (selectionOwner) {
            selectionOwner->kill();
            selectionOwner->waitForFinished(5000);
            selectionOwner.reset();
        }
        if (owner) {
            owner->kill();
            owner->waitForFinished(5000);
            owner.reset();
        }
    }

    void restoresEveryTarget_data()
    {
        QTest::addColumn<Contents>("formats");
        const QByteArray text = "secret words äö";
        const QByteArray html = "<b>secret words</b>";
        const QByteArray custom = QByteArray("\x00\x01kelvarin\xff", 12);
        QTest::newRow("text") << Contents{{"text/plain", text}};
        QTest::newRow("text and html") << Contents{{"text/plain", text}, {"text/html", html}};
        QTest::newRow("png") << Contents{{"image/png", pngBytes()}};
        QTest::newRow("custom only") << Contents{{"application/x-kelvarin-test", custom}};
        QTest::newRow("all four") << Contents{{"text/plain", text},
                                              {"text/html", html},
                                              {"image/png", pngBytes()},
                                              {"application/x-kelvarin-test", custom}};
        QTest::newRow("empty") << Contents{};
    }
    void restoresEveryTarget()
    {
        QFETCH(Contents, formats);
        startOwner(formats);
        const Contents before = readAll();
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            if (it.key() != QLatin1String("text/plain"))
                QCOMPARE(before.value(it.key()), it.value());
        }
        QClipboard *clipboard = QGuiApplication::clipboard();
        LogCapture log;
        const ClipboardBackupData backup = ClipboardMonitor::backupClipboard(clipboard);
        QVERIFY(backup.valid);
        QCOMPARE(backup.hasImage, formats.contains("image/png"));
        if (backup.hasImage)
            QCOMPARE(backup.imageSize, 12 * 7);

        copyElsewhere("replacement");
        QTRY_VERIFY(ClipboardMonitor::isClipboardModified(clipboard, backup));
        QVERIFY(ClipboardMonitor::restoreClipboard(clipboard, backup));
        QVERIFY(!ClipboardMonitor::isClipboardModified(clipboard, backup));
        const Contents after = readAll();
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        if (formats.isEmpty())
            QVERIFY2(clipboard->mimeData()->formats().isEmpty(),
                     qPrintable(clipboard->mimeData()->formats().join(",")));
        // Sizes and format names only.
        QVERIFY(log.linesWith(QStringLiteral("secret")).isEmpty());
        QVERIFY(log.linesWith(QStringLiteral("replacement")).isEmpty());
    }

    // The delayed restore runs only while the clipboard holds what the capture left.
    void delayedRestoreKeepsALaterCopy()
    {
        startOwner(Contents{{"text/plain", "before"}});
        QClipboard *clipboard = QGuiApplication::clipboard();
        const ClipboardBackupData backup = ClipboardMonitor::backupClipboard(clipboard);
        copyElsewhere("captured");
        const ClipboardBackupData left = ClipboardMonitor::backupClipboard(clipboard);
        int restores = 0;
        const auto restore = [&restores, clipboard](const ClipboardBackupData &data) {
            ++restores;
            ClipboardMonitor::restoreClipboard(clipboard, data);
        };

        // The user copies before the queued restore runs.
        copyElsewhere("user copy");
        ClipboardMonitor::restoreClipboardLater(backup, left, restore);
        QCoreApplication::processEvents();
        QCOMPARE(restores, 0);
        QCOMPARE(readTarget(QStringLiteral("UTF8_STRING")), QByteArray("user copy"));

        // Unchanged since the capture: restored.
        const ClipboardBackupData leftNow = ClipboardMonitor::backupClipboard(clipboard);
        ClipboardMonitor::restoreClipboardLater(backup, leftNow, restore);
        QCOMPARE(restores, 0);
        QTRY_COMPARE(restores, 1);
        QCOMPARE(readTarget(QStringLiteral("UTF8_STRING")), QByteArray("before"));
    }

    // An image set in this process offers no bytes: it is kept and compared as an image.
    void ownImage()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        QImage image(12, 7, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        clipboard->setImage(image);
        const ClipboardBackupData backup = ClipboardMonitor::backupClipboard(clipboard);
        QVERIFY(backup.hasImage);
        QVERIFY(!ClipboardMonitor::isClipboardModified(clipboard, backup));

        copyElsewhere("replacement");
        QTRY_VERIFY(ClipboardMonitor::isClipboardModified(clipboard, backup));
        QVERIFY(ClipboardMonitor::restoreClipboard(clipboard, backup));
        QVERIFY(!ClipboardMonitor::isClipboardModified(clipboard, backup));
        QCOMPARE(clipboard->image().size(), QSize(12, 7));
        QCOMPARE(QImage::fromData(readTarget(QStringLiteral("image/png"))).size(), QSize(12, 7));

        QImage other(12, 7, QImage::Format_RGB32);
        other.fill(QColor(200, 10, 30));
        clipboard->setImage(other);
        QVERIFY(ClipboardMonitor::isClipboardModified(clipboard, backup));
    }

    // Another program's large formats: a highlight read by the X11 layer (which reads the primary
    // selection only) fetches none of them; a layer that overwrites the clipboard has them
    // fetched once, before the read, and gets them back whole.
    void highlightFetchesOnlyWhatItRestores_data()
    {
        QTest::addColumn<bool>("x11Layer");
        QTest::newRow("X11 layer") << true;
        QTest::newRow("layer writing the clipboard") << false;
    }
    void highlightFetchesOnlyWhatItRestores()
    {
        QFETCH(bool, x11Layer);
        Contents formats{{"text/plain", "the user's copy"}};
        const QStringList large{"application/x-kelvarin-large-1", "application/x-kelvarin-large-2",
                                "application/x-kelvarin-large-3"};
        for (int i = 0; i < large.size(); ++i)
            formats.insert(large.at(i), QByteArray(8 * 1024 * 1024, char('a' + i)));
        startOwner(formats);
        for (const QString &format : large)
            QCOMPARE(served().value(format), 0);

        std::shared_ptr<FakeWordCapture::State> layer;
        if (x11Layer) {
            FakeWordCapture::uninstall();
            const std::unique_ptr<IWordCapture> desktop = IWordCapture::load();
            QVERIFY(desktop);
            QVERIFY(!desktop->writesClipboard());
        } else {
            layer = FakeWordCapture::install();
            layer->setText(QStringLiteral("word"));
            layer->setClipboardDuringRead(QStringLiteral("word"));
        }
        DeviceContext device;
        device.device = new DeviceHardwareInfo;
        GetwordTranslateImpl *controller = GetwordTranslateImpl::getInstance();
        controller->start(&device);
        QVERIFY(controller->isRunning());

        LogCapture log;
        if (x11Layer) {
            selectionOwner = std::make_unique<QProcess>();
            selectionOwner->start(QStringLiteral("xclip"), {"-selection", "primary", "-i"});
            QVERIFY(selectionOwner->waitForStarted(5000));
            selectionOwner->write("word");
            selectionOwner->closeWriteChannel();
        } else {
            QVERIFY(layer->highlight(10, 10));
        }
        QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("GetWordThread invokeMethod onResult")).size(),
                                  1, 20000);
        QTRY_VERIFY(!controller->isReading());
        if (!x11Layer)
            QTRY_COMPARE_WITH_TIMEOUT(log.linesWith(QStringLiteral("clipboard restored")).size(), 1, 20000);
        controller->stop();
        controller->wordThread()->wait(5000);
        delete device.device;
        device.device = nullptr;

        const QMap<QString, int> counts = served();
        for (const QString &format : large)
            QCOMPARE(counts.value(format), x11Layer ? 0 : 1);
        if (x11Layer) {
            QVERIFY(log.linesWith(QStringLiteral("修改了剪贴板")).isEmpty());
        } else {
            QCOMPARE(
                log.linesAt(QsLogging::WarnLevel, QStringLiteral("GetHighlightText2修改了剪贴板")).size(), 1);
            const Contents after = readAll();
            for (const QString &format : large)
                QVERIFY2(after.value(format) == formats.value(format), qPrintable(format));
        }
    }

    void errors()
    {
        LogCapture log;
        QVERIFY(!ClipboardMonitor::restoreClipboard(nullptr, ClipboardBackupData()));
        QVERIFY(!ClipboardMonitor::restoreClipboard(QGuiApplication::clipboard(), ClipboardBackupData()));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("无法获取剪贴板对象")).size(), 1);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("无有效的备份数据")).size(), 1);
        QVERIFY(!ClipboardMonitor::isClipboardModified(QGuiApplication::clipboard(), ClipboardBackupData()));
        QVERIFY(!ClipboardMonitor::backupClipboard(nullptr).valid);

        // A snapshot of an own image without the image cannot be put back.
        ClipboardBackupData imageless;
        imageless.valid = true;
        imageless.hasImage = true;
        QVERIFY(!ClipboardMonitor::restoreClipboard(QGuiApplication::clipboard(), imageless));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("剪贴板恢复失败")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestClipboardMonitor)
#include "tst_app_clipboard_monitor_x11.moc"
