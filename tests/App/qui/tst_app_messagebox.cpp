#include "LogCapture.h"
#include "TestMain.h"
#include "config/DeviceConfigHelper.h"
#include "orm/data/KeywordVO.h"
#include "qui/QUIHelper.h"
#include "qui/QUIMessageBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>

using KelvarinTest::LogCapture;

namespace {

QLabel *label(QWidget *box, const char *name)
{
    return box->findChild<QLabel *>(QLatin1String(name));
}

QPushButton *button(QWidget *box, const char *name)
{
    return box->findChild<QPushButton *>(QLatin1String(name));
}

// Answers the next modal box from the event loop, on the GUI thread.
void answerNextBox(const std::function<void(QWidget *)> &answer)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

// Receives the URLs the desktop would open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QUIHelper::setMessageBoxHandler({}); }

    void typesSetButtonsAndTitle_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("cancelShown");
        QTest::newRow("0 information") << 0 << QStringLiteral("消息: ") << false;
        QTest::newRow("1 question") << 1 << QStringLiteral("确认: ") << true;
        QTest::newRow("2 error") << 2 << QStringLiteral("错误: ") << false;
        QTest::newRow("5 other") << 5 << QString() << true;
    }

    void typesSetButtonsAndTitle()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(bool, cancelShown);
        QUIMessageBox box;
        box.setMessage(QStringLiteral("message"), type);
        box.show();
        QCOMPARE(label(&box, "labTitle")->text(), title);
        QCOMPARE(box.windowTitle(), title);
        QVERIFY(button(&box, "btnOk")->isVisible());
        QCOMPARE(button(&box, "btnCancel")->isVisible(), cancelShown);
        QCOMPARE(label(&box, "labInfo")->text(), QStringLiteral("message"));
        // Without a closing delay there is no countdown.
        QCOMPARE(label(&box, "labTime")->text(), QString());
        QCOMPARE(button(&box, "btnOk")->text(), QStringLiteral("确认"));
        QCOMPARE(button(&box, "btnCancel")->text(), QStringLiteral("取消"));
    }

    void formOfTheBox()
    {
        QUIMessageBox box;
        QCOMPARE(box.objectName(), QStringLiteral("QUIMessageBox"));
        QCOMPARE(box.property("form").toBool(), true);
        QCOMPARE(box.findChild<QWidget *>(QStringLiteral("widgetTitle"))->property("form").toString(),
                 QStringLiteral("title"));
        QPushButton *close = button(&box, "btnMenu_Close");
        QCOMPARE(close->text(), QString(QChar(0xEB83)));
        QCOMPARE(close->font().pixelSize(), 18);
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button(&box, "btnOk")->iconSize(), QSize(18, 18));
        QVERIFY(!button(&box, "btnOk")->icon().isNull());
        QVERIFY(!button(&box, "btnCancel")->icon().isNull());
        // Messages show as plain text unless asked otherwise.
        QCOMPARE(label(&box, "labInfo")->textFormat(), Qt::PlainText);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << QStringLiteral("btnOk") << 16384;
        QTest::newRow("Cancel") << QStringLiteral("btnCancel") << 65536;
        QTest::newRow("close button") << QStringLiteral("btnMenu_Close") << 65536;
        QTest::newRow("Escape") << QStringLiteral("escape") << 0;
    }

    void answers()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QUIMessageBox box;
        box.setMessage(QStringLiteral("sure?"), 1);
        QSignalSpy finished(&box, &QDialog::finished);
        box.open();
        if (action == QLatin1String("escape"))
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            QTest::mouseClick(box.findChild<QPushButton *>(action), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!box.isVisible());
    }

    void countdownClosesOnThirdTick()
    {
        QUIMessageBox box;
        box.findChild<QTimer *>(QStringLiteral("timerCloseSec"))->stop();
        QSignalSpy finished(&box, &QDialog::finished);
        box.setMessage(QStringLiteral("closing"), 2, 3);
        box.open();
        QLabel *time = label(&box, "labTime");
        QCOMPARE(time->text(), QStringLiteral("   对话框3秒内会关闭"));
        QVERIFY(QMetaObject::invokeMethod(&box, "checkSec"));
        QCOMPARE(time->text(), QStringLiteral("   对话框2秒内会关闭"));
        QVERIFY(QMetaObject::invokeMethod(&box, "checkSec"));
        QCOMPARE(time->text(), QStringLiteral("   对话框1秒内会关闭"));
        QVERIFY(box.isVisible());
        QVERIFY(QMetaObject::invokeMethod(&box, "checkSec"));
        QVERIFY(!box.isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        // Closing resets both counters.
        QCOMPARE(box.closeSec(), 0);
        QCOMPARE(box.currentSec(), 0);
    }

    void onlyTheLeftButtonDrags()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("drag"), 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint start = box.pos();
        const QPoint inside(5, 100);
        auto send = [&box, inside](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                                   const QPoint &offset) {
            QMouseEvent event(type, inside + offset, box.mapToGlobal(inside) + offset, button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(&box, &event);
        };
        send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint());
        send(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(40, 30));
        QCOMPARE(box.pos(), start);
        send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(40, 30));

        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint());
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(40, 30));
        QTRY_COMPARE(box.pos(), start + QPoint(40, 30));
        // A release of any button ends the drag.
        send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(40, 30));
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(90, 90));
        QCoreApplication::processEvents();
        QCOMPARE(box.pos(), start + QPoint(40, 30));
    }

    void helpersGoThroughTheInstalledBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("result");
        QTest::newRow("kind 0") << 0 << QStringList{QStringLiteral("2:text")} << 7;
        QTest::newRow("kind 1") << 1 << QStringList{QStringLiteral("2:text")} << 7;
        QTest::newRow("kind 2 question") << 2 << QStringList{QStringLiteral("1:text")} << 7;
        QTest::newRow("kind 3 nothing") << 3 << QStringList() << 0;
    }

    void helpersGoThroughTheInstalledBox()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, asked);
        QFETCH(int, result);
        QStringList boxes;
        QUIHelper::setMessageBoxHandler([&boxes](const QString &text, int type) {
            boxes << QStringLiteral("%1:%2").arg(type).arg(text);
            return 7;
        });
        QCOMPARE(QUIHelper::showMessage(QStringLiteral("text"), kind, 2), result);
        QCOMPARE(boxes, asked);
    }

    void openFileAsksAndOpensTheExactFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("yes") << QStringLiteral("report.txt") << true << 16384 << true;
        QTest::newRow("special characters") << QStringLiteral("a#b%25c?d.txt") << true << 16384 << true;
        QTest::newRow("no") << QStringLiteral("report.txt") << true << 65536 << false;
        QTest::newRow("missing file") << QStringLiteral("missing.txt") << false << 16384 << false;
    }

    void openFileAsksAndOpensTheExactFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QFile::WriteOnly));
        }
        QStringList boxes;
        QUIHelper::setMessageBoxHandler([&boxes, answer](const QString &text, int type) {
            boxes << QStringLiteral("%1:%2").arg(type).arg(text);
            return answer;
        });
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        QUIHelper::openFile(path, QStringLiteral("导出"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(boxes,
                 exists ? QStringList{QStringLiteral("1:导出成功, 确定现在就打开吗?")} : QStringList());
        QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(recorder.urls.first().toLocalFile(), path);
    }

    void widgetBoxRunsModallyAndReturnsTheAnswer()
    {
        QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
        QString shownText;
        Qt::TextFormat format = Qt::AutoText;
        answerNextBox([&](QWidget *box) {
            shownText = label(box, "labInfo")->text();
            format = label(box, "labInfo")->textFormat();
            QTest::mouseClick(button(box, "btnOk"), Qt::LeftButton);
        });
        QCOMPARE(QUIHelper::askQuestion(QStringLiteral("<b>server</b>")), 16384);
        QCOMPARE(shownText, QStringLiteral("<b>server</b>"));
        QCOMPARE(format, Qt::PlainText);

        answerNextBox([&](QWidget *box) {
            format = label(box, "labInfo")->textFormat();
            shownText = label(box, "labInfo")->text();
            QTest::mouseClick(button(box, "btnMenu_Close"), Qt::LeftButton);
        });
        const QString question =
            QUIHelper::forcedStopQuestion(QStringLiteral("<重要>"), QStringLiteral("a&b"));
        QCOMPARE(question, QStringLiteral("<font color='red'>&lt;重要&gt;,<br> a&amp;b!</font>"));
        QCOMPARE(QUIHelper::askQuestion(question, Qt::RichText), 65536);
        QCOMPARE(format, Qt::RichText);
        QCOMPARE(shownText, question);

        answerNextBox([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(QUIHelper::execMessageBox(QStringLiteral("note"), 0), 0);
    }

    void workerWaitsForTheBoxOnTheGuiThread()
    {
        QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
        QThread *boxThread = nullptr;
        answerNextBox([&boxThread](QWidget *box) {
            boxThread = box->thread();
            QTest::mouseClick(button(box, "btnCancel"), Qt::LeftButton);
        });
        int answer = -1;
        bool returned = false;
        QThread *worker = QThread::create([&answer, &returned] {
            answer = QUIHelper::askQuestion(QStringLiteral("from a worker"));
            returned = true;
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        QVERIFY(returned);
        QCOMPARE(answer, 65536);
        QCOMPARE(boxThread, qApp->thread());
        delete worker;
    }

    void showQuestionIsAStandardYesNoBox()
    {
        QString title;
        answerNextBox([&title](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            title = box->windowTitle();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QVERIFY(QUIHelper::showQuestion(QStringLiteral("continue?")));
        QCOMPARE(title, QStringLiteral("提示"));
        answerNextBox([](QWidget *widget) {
            QTest::mouseClick(qobject_cast<QMessageBox *>(widget)->button(QMessageBox::No), Qt::LeftButton);
        });
        QVERIFY(!QUIHelper::showQuestion(QStringLiteral("continue?")));
    }

    void sharedBoxIsAFramelessWindow()
    {
        QUIMessageBox *box = QUIMessageBox::instance();
        QCOMPARE(QUIMessageBox::instance(), box);
        QCOMPARE(box->windowFlags(), Qt::Window | Qt::FramelessWindowHint);
        QCOMPARE(box->thread(), qApp->thread());
    }

    // A caller of the program reaches the user through the installed box.
    void wrongImportTypeIsShownInTheBox()
    {
        QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
        QString shown;
        bool cancelShown = true;
        answerNextBox([&](QWidget *box) {
            shown = label(box, "labInfo")->text();
            cancelShown = button(box, "btnCancel")->isVisible();
            QTest::mouseClick(button(box, "btnOk"), Qt::LeftButton);
        });
        QVector<KeywordVO> list;
        QCOMPARE(DeviceConfigHelper::importList(QStringLiteral("[{\"entityType\":\"DataCore\"}]"), &list), 1);
        QCOMPARE(shown, QStringLiteral("导入数据的实际类型为DataCore, 和预期类型Base不匹配"));
        QVERIFY(!cancelShown);
    }

    void withoutHandlerTheTextIsLogged()
    {
        LogCapture log(QsLogging::WarnLevel);
        QCOMPARE(QUIHelper::showMessageBox(QStringLiteral("logged only"), 2), 0);
        QCOMPARE(log.linesWith(QStringLiteral("logged only")).size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestMessageBox)
#include "tst_app_messagebox.moc"
