#include "FakeMainWindow.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

using namespace KelvarinTest;

namespace {

const QString CannotIgnore = QStringLiteral("最新版本有重大升级, 无法忽略, 请更新最新版本");
const QString MajorUpgrade = QStringLiteral("最新版本有重大升级, 更新之前无法使用, 请更新最新版本");

// Stands in for the main window that the refused mandatory upgrade quits by name.
class RecordingMainWindow : public QObject
{
    Q_OBJECT
public:
    QList<bool> quits;

public slots:
    void quitApplication(bool checked) { quits << checked; }
};

} // namespace

// The desktop upgrade prompt, offscreen, with the download and the delay recorded.
class TestUpgradeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void freshPrompt();
    void edgeCases_data();
    void edgeCases();
    void progressOnHiddenDialog();
    void longNotesStayOnScreen_data();
    void longNotesStayOnScreen();
    void mainWindowOpensAndFeedsThePrompt();

private:
    // A prompt whose download calls and scheduled delays land in m_events.
    void record(UpgradeDialog &dialog);

    RecordingMainWindow m_window;
    QStringList m_events;
    QStringList m_questions;
    std::function<void()> m_scheduled;
    int m_answer = QMessageBox::Yes;
};

void TestUpgradeDialog::initTestCase()
{
    AppHelper::getInstance()->setMainWindowObject(&m_window);
    QUIHelper::setMessageBoxHandler([this](const QString &text, int) {
        m_questions << text;
        return m_answer;
    });
}

void TestUpgradeDialog::init()
{
    m_events.clear();
    m_questions.clear();
    m_window.quits.clear();
    m_scheduled = nullptr;
}

void TestUpgradeDialog::cleanupTestCase()
{
    AppHelper::getInstance()->setMainWindowObject(nullptr);
}

void TestUpgradeDialog::record(UpgradeDialog &dialog)
{
    dialog.setDownloads(
        {[this] { m_events << QStringLiteral("start"); }, [this] { m_events << QStringLiteral("stop"); }});
    dialog.setScheduler([this](int ms, std::function<void()> job) {
        m_events << QStringLiteral("schedule %1").arg(ms);
        m_scheduled = std::move(job);
    });
}

void TestUpgradeDialog::freshPrompt()
{
    UpgradeDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("UpgradeDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("应用升级"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.form().btnUpgrade->text(), QStringLiteral("立即升级"));
    QCOMPARE(dialog.form().btnIgnore->text(), QStringLiteral("忽略"));
    QCOMPARE(dialog.form().btnHide->text(), QStringLiteral("隐藏下载页面"));
    QCOMPARE(dialog.form().btnStop->text(), QStringLiteral("停止更新"));
    dialog.showNewVersion(QStringLiteral("2.1.0"), false, QStringLiteral("Title"),
                          QStringLiteral("<b>notes</b>"));
    dialog.show();
    QCOMPARE(dialog.form().lbNewVersion->text(), QStringLiteral("发现新版本2.1.0"));
    QCOMPARE(dialog.form().lbUpgradeContent->text(), QStringLiteral("<b>notes</b>"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("应用升级"));
    QVERIFY(dialog.form().btnUpgrade->isVisible() && dialog.form().btnIgnore->isVisible());
    QVERIFY(!dialog.form().pbDownload->isVisible());
    QVERIFY(!dialog.form().btnStop->isVisible() && !dialog.form().btnHide->isVisible());
    QCOMPARE(dialog.windowModality(), Qt::NonModal);
}

void TestUpgradeDialog::edgeCases_data()
{
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("tip"); // empty: none
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("ignored");

    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("mandatory ignore")
        << true << QStringList{"ignore"} << yes << true << CannotIgnore << QStringList() << 0 << "";
    QTest::newRow("mandatory escape")
        << true << QStringList{"escape"} << yes << true << MajorUpgrade << QStringList() << 0 << "";
    QTest::newRow("mandatory close") << true << QStringList{"close"} << yes << true << MajorUpgrade
                                     << QStringList() << 0 << "";
    QTest::newRow("mandatory stop, No")
        << true << QStringList{"upgrade", "stop"} << no << true << "" << QStringList{"start"} << 1 << "";
    QTest::newRow("mandatory stop, Yes") << true << QStringList{"upgrade", "stop"} << yes << true << ""
                                         << QStringList{"start", "stop", "schedule 500"} << 1 << "";
    QTest::newRow("optional ignore") << false << QStringList{"ignore"} << yes << false << "" << QStringList()
                                     << 0 << "[2.1.0]";
    QTest::newRow("optional stop") << false << QStringList{"upgrade", "stop"} << yes << true << ""
                                   << QStringList{"start", "stop"} << 0 << "";
    QTest::newRow("optional stop, then close") << false << QStringList{"upgrade", "stop", "escape"} << yes
                                               << false << "" << QStringList{"start", "stop"} << 0 << "";
}

void TestUpgradeDialog::edgeCases()
{
    QFETCH(bool, mandatory);
    QFETCH(QStringList, actions);
    QFETCH(int, answer);
    QFETCH(bool, open);
    QFETCH(QString, tip);
    QFETCH(QStringList, events);
    QFETCH(int, questions);
    QFETCH(QString, ignored);
    m_answer = answer;
    Configurations::get()->setValue(QStringLiteral("/UserSetting/IgnoreVersions"), QString());

    UpgradeDialog dialog;
    record(dialog);
    dialog.showNewVersion(QStringLiteral("2.1.0"), mandatory, QString(), QStringLiteral("notes"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A mandatory prompt takes every input of the program.
    QCOMPARE(QApplication::activeModalWidget(), mandatory ? &dialog : nullptr);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

    for (const QString &action : actions) {
        if (action == QLatin1String("ignore"))
            QTest::mouseClick(dialog.form().btnIgnore, Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            dialog.close();
        else if (action == QLatin1String("upgrade"))
            QTest::mouseClick(dialog.form().btnUpgrade, Qt::LeftButton);
        else if (action == QLatin1String("stop"))
            QTest::mouseClick(dialog.form().btnStop, Qt::LeftButton);
    }

    QCOMPARE(dialog.isVisible(), open);
    if (!open)
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(tips.size(), tip.isEmpty() ? 0 : 1);
    if (!tip.isEmpty()) {
        QCOMPARE(tips.first().at(0).toInt(), 1);
        QCOMPARE(tips.first().at(1).toString(), tip);
        QCOMPARE(tips.first().at(2).toInt(), 2000);
    }
    QCOMPARE(m_events, events);
    QCOMPARE(m_questions.size(), questions);
    if (questions)
        QCOMPARE(m_questions.first(),
                 QStringLiteral("<font color='red'>版本有重大更新,<br> 不更新的情况下无法使用!</font>"));
    QCOMPARE(Configurations::get()->ignoreVersions(), ignored);
    if (actions.contains(QStringLiteral("upgrade"))) {
        QVERIFY(!dialog.form().btnUpgrade->isVisible() && !dialog.form().btnIgnore->isVisible());
        if (open)
            QVERIFY(dialog.form().btnStop->isVisible() && dialog.form().btnHide->isVisible());
    }
    // The quit follows only the programmed delay, on the main window.
    QVERIFY(m_window.quits.isEmpty());
    if (m_scheduled) {
        m_scheduled();
        QCOMPARE(m_window.quits, QList<bool>{false});
    }
}

void TestUpgradeDialog::progressOnHiddenDialog()
{
    UpgradeDialog dialog;
    record(dialog);
    dialog.showNewVersion(QStringLiteral("2.1.0"), false, QString(), QString());
    dialog.show();
    QTest::mouseClick(dialog.form().btnUpgrade, Qt::LeftButton);
    QTest::mouseClick(dialog.form().btnHide, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    dialog.setDownloadProgress(37);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.form().pbDownload->value(), 37);
    QVERIFY(!dialog.form().pbDownload->isHidden());
    QCOMPARE(m_events, QStringList{"start"});
}

void TestUpgradeDialog::longNotesStayOnScreen_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("mandatory");
    const QString line = QStringLiteral("修复了若干问题并优化了语音输入的识别速度，").repeated(6).left(110);
    QTest::newRow("one line of 110 characters") << line << false;
    QTest::newRow("mandatory, 110 characters") << line << true;
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(line);
    QTest::newRow("mandatory, 60 long lines") << lines.join(QStringLiteral("<br>")) << true;
}

// However long the notes, the prompt and its buttons lie inside the screen's available area.
void TestUpgradeDialog::longNotesStayOnScreen()
{
    QFETCH(QString, notes);
    QFETCH(bool, mandatory);
    UpgradeDialog dialog;
    record(dialog);
    dialog.showNewVersion(QStringLiteral("2.1.0"), mandatory, QString(), notes);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect available = dialog.screen()->availableGeometry();
    QVERIFY2(available.contains(dialog.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(dialog.frameGeometry().x())
                            .arg(dialog.frameGeometry().y())
                            .arg(dialog.frameGeometry().width())
                            .arg(dialog.frameGeometry().height())));
    QVERIFY(dialog.form().lbUpgradeContent->wordWrap());
    for (QPushButton *button : {dialog.form().btnUpgrade, dialog.form().btnIgnore}) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(button->isVisible());
        QVERIFY(available.contains(onScreen));
    }
}

// The main window opens the prompt on the helper's offer, feeds it the progress, and opens no
// second one while a prompt shows.
void TestUpgradeDialog::mainWindowOpensAndFeedsThePrompt()
{
    FakeMainWindow window;
    UpgradeHelper *helper = UpgradeHelper::instance();
    emit helper->newVersion(QStringLiteral("3.0.0"), false, QStringLiteral("t"), QStringLiteral("c"));
    auto *dialog = qobject_cast<UpgradeDialog *>(window.upgradeDialog.data());
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window);
    QVERIFY(window.isVisible());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->form().lbNewVersion->text(), QStringLiteral("发现新版本3.0.0"));

    emit helper->downloadProgress(0.537);
    QCOMPARE(dialog->form().pbDownload->value(), 53);

    emit helper->newVersion(QStringLiteral("3.0.1"), false, QString(), QString());
    QCOMPARE(window.upgradeDialog.data(), dialog);
    dialog->hide();

    FirmwareUpgradeDialog firmware(&window);
    window.firmwareDialog = &firmware;
    firmware.show();
    emit helper->newVersion(QStringLiteral("3.0.2"), false, QString(), QString());
    QCOMPARE(window.upgradeDialog.data(), dialog);
    firmware.hide();

    emit helper->newVersion(QStringLiteral("3.0.3"), true, QString(), QString());
    auto *second = qobject_cast<UpgradeDialog *>(window.upgradeDialog.data());
    QVERIFY(second && second != dialog);
    QVERIFY(second->mandatory());
    QCOMPARE(second->form().lbNewVersion->text(), QStringLiteral("发现新版本3.0.3"));
}

KELVARIN_TEST_MAIN(TestUpgradeDialog)
#include "tst_app_upgrade_dialog.moc"
