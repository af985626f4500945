#include "CommandLine.h"
#include "PackageMode.h"
#include "TestMain.h"
#include "qui/Toast.h"

#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace {

class FakePackageHelper : public IPackageHelper
{
public:
    void pullResources(const QString &vid, const QString &pid, const QString &model,
                       const QString &tenantName) override
    {
        pulled << vid << pid << model << tenantName;
        if (unknownDevice)
            throw std::runtime_error("没有找到对应的设备，请检查设置");
    }
    int failedRequests() const override { return failed; }
    QWidget *createDialog(const CommandLine &commandLine) override
    {
        dialogDevice = commandLine.vid + QLatin1Char('/') + commandLine.usagePage;
        auto *dialog = new QWidget;
        // The user closes the dialog a little later.
        QTimer::singleShot(20, dialog, &QObject::deleteLater);
        return dialog;
    }

    QStringList pulled;
    QString dialogDevice;
    bool unknownDevice = false;
    int failed = 0;
};

QStringList args(const QString &line)
{
    QStringList list{QStringLiteral("/opt/zarn/Zarn")};
    if (!line.isEmpty())
        list << line.split(QLatin1Char(' '));
    return list;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // hidden|vid|pid|model|usagePage|mode|tenant
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("packageMode");
        QTest::addColumn<bool>("windowless");

        QTest::newRow("none") << ""
                              << "0||||||" << QStringList() << false << false;
        QTest::newRow("hidden") << "-h"
                                << "1||||||" << QStringList() << false << false;
        QTest::newRow("hidden capital") << "-H"
                                        << "1||||||" << QStringList() << false << false;
        QTest::newRow("device") << "-vid 0x1d6b -pid 0104 -model 3 -tenantName acme"
                                << "0|0x1d6b|0104|3|||acme" << QStringList() << true << false;
        QTest::newRow("any letter case") << "-VID 1d6b -PID 0104 -MODEL 3 -MODE NoUI -UsagePage ff03"
                                         << "0|1d6b|0104|3|ff03|NoUI|" << QStringList() << true << true;
        QTest::newRow("noui inside mode") << "-vid 1 -pid 2 -model 3 -mode pack-NOUI-fast"
                                          << "0|1|2|3||pack-NOUI-fast|" << QStringList() << true << true;
        QTest::newRow("noui without vid") << "-pid 2 -model 3 -mode noui"
                                          << "0||2|3||noui|" << QStringList() << false << true;
        QTest::newRow("vid last") << "-pid 2 -model 3 -vid"
                                  << "0||2|3|||" << QStringList{"-vid"} << false << false;
        QTest::newRow("value looks like option") << "-vid -pid 2 -model 3"
                                                 << "0|-pid|2|3|||" << QStringList() << true << false;
        QTest::newRow("repeated takes first") << "-vid 1 -pid 2 -model 3 -vid 9"
                                              << "0|1|2|3|||" << QStringList() << true << false;
        QTest::newRow("other arguments ignored") << "--verbose -h x -model 7"
                                                 << "1|||7|||" << QStringList() << false << false;
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(QStringList, missing);
        QFETCH(bool, packageMode);
        QFETCH(bool, windowless);

        const CommandLine c = CommandLine::parse(args(line));
        const QString actual =
            QStringList{c.hidden ? "1" : "0", c.vid, c.pid, c.model, c.usagePage, c.mode, c.tenantName}.join(
                QLatin1Char('|'));
        QCOMPARE(actual, expected);
        QCOMPARE(c.missingValues, missing);
        QCOMPARE(c.isPackageMode(), packageMode);
        QCOMPARE(c.isWindowless(), windowless);
    }

    void readSetsAndClearsHiddenStart()
    {
        CommandLine::read(args(QStringLiteral("-h")));
        QVERIFY(hiddenStart);
        CommandLine::read(args(QStringLiteral("-model 3")));
        QVERIFY(!hiddenStart);
    }

    void windowlessPullEndsAfterTimeout_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all answered") << 0 << 0;
        QTest::newRow("a request failed") << 2 << 1;
    }

    void windowlessPullEndsAfterTimeout()
    {
        QFETCH(int, failed);
        QFETCH(int, exitCode);
        FakePackageHelper helper;
        helper.failed = failed;
        Toast::setSuppressed(false);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        const CommandLine c = CommandLine::parse(args(QStringLiteral("-vid 1 -pid 2 -model 3 -mode noui "
                                                                     "-usagePage 1 -tenantName t")));
        QCOMPARE(PackageMode::run(c, &helper, 50), exitCode);
        QCOMPARE(helper.pulled, (QStringList{"1", "2", "3", "t"}));
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.first().at(0).toInt(), 0);
        QCOMPARE(tips.first().at(1).toString(), QStringLiteral("拉取资源, 请等待"));
        QCOMPARE(tips.first().at(2).toInt(), 50);
    }

    void unknownDeviceExitsAtOnceWithFailure()
    {
        FakePackageHelper helper;
        helper.unknownDevice = true;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        bool timedOut = false;
        QTimer::singleShot(5000, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(99);
        });
        const CommandLine c = CommandLine::parse(args(QStringLiteral("-vid 1 -pid 2 -model 3 -mode noui")));
        QCOMPARE(PackageMode::run(c, &helper, 60000), 1);
        QVERIFY(!timedOut);
        QCoreApplication::processEvents();
        QCOMPARE(tips.size(), 0);
    }

    void dialogRunsUntilDestroyed()
    {
        FakePackageHelper helper;
        const CommandLine c =
            CommandLine::parse(args(QStringLiteral("-vid 0x1 -pid 2 -model 3 -usagePage ff01")));
        QCOMPARE(PackageMode::run(c, &helper), 0);
        QCOMPARE(helper.dialogDevice, QStringLiteral("0x1/ff01"));
        QVERIFY(helper.pulled.isEmpty());
    }

    void missingHelperFails()
    {
        const CommandLine c = CommandLine::parse(args(QStringLiteral("-vid 1 -pid 2 -model 3")));
        QCOMPARE(PackageMode::run(c, nullptr), 1);
    }

    void suppressedTipsAreDropped()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        Toast::setSuppressed(true);
        Toast::showTip(0, QStringLiteral("hidden"), 10);
        Toast::setSuppressed(false);
        Toast::showTip(2, QStringLiteral("shown"), 10);
        QTRY_COMPARE(tips.size(), 1);
        QCOMPARE(tips.first().at(1).toString(), QStringLiteral("shown"));
    }
};

KELVARIN_TEST_MAIN(TestCommandLine)
#include "tst_app_commandline.moc"
