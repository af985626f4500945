#include "TestMain.h"
#include "browser/NewWindowRules.h"
#include "browser/PageScript.h"

using Action = NewWindowRules::Action;
Q_DECLARE_METATYPE(NewWindowRules::Action)

namespace {

DeviceTab tab(const QString &url, const QString &remark = QString())
{
    DeviceTab t;
    t.url = url;
    t.remark = remark;
    return t;
}

const QVector<DeviceTab> &tabs()
{
    static const QVector<DeviceTab> list{
        tab(QStringLiteral("https://ai.example.test/chat")),
        tab(QStringLiteral("https://pop.example.test/"), QStringLiteral("x-WINPOP-y")), tab(QString()),
        tab(QStringLiteral("./common/index.html#/device")), tab(QStringLiteral("https://pop.example.test/"))};
    return list;
}

} // namespace

class TestNewWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void decide_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("detail");

        const QString viewer = QStringLiteral("viewer.example.test");
        QTest::newRow("ignore list") << "https://viewer.example.test/v?src=a.pdf" << viewer << true
                                     << Action::OpenExternal << viewer;
        QTest::newRow("empty ignore items skipped") << "https://files.example.test/a"
                                                    << ";" + viewer + ";" << false << Action::NewView << "";
        QTest::newRow("ignore list only for web addresses")
            << "ftp://viewer.example.test/a" << viewer << false << Action::NewView << "";
        QTest::newRow("Report.PDF downloads")
            << "https://files.example.test/docs/Report.PDF" << viewer << false << Action::Download << "PDF";
        QTest::newRow("plain http downloads") << "http://127.0.0.1:8080/x/sheet.xlsx"
                                              << "" << false << Action::Download << "xlsx";
        QTest::newRow("file.docx?x=1 does not") << "https://files.example.test/file.docx?x=1"
                                                << "" << false << Action::NewView << "";
        QTest::newRow("ending in / does not") << "https://files.example.test/report.pdf/"
                                              << "" << false << Action::NewView << "";
        QTest::newRow("local file does not download") << "file:///tmp/report.pdf"
                                                      << "tmp" << false << Action::NewView << "";
        QTest::newRow("device tab below its path") << "https://ai.example.test/chat/s?id=1#top"
                                                   << "" << true << Action::DeviceTab << "0";
        QTest::newRow("device tab exact") << "https://AI.example.test/chat"
                                          << "" << true << Action::DeviceTab << "0";
        QTest::newRow("no device, no tab") << "https://ai.example.test/chat"
                                           << "" << false << Action::NewView << "";
        QTest::newRow("path prefix is whole segments") << "https://ai.example.test/chatevil"
                                                       << "" << true << Action::NewView << "";
        QTest::newRow("tab address inside another address")
            << "https://evil.test/?u=https://ai.example.test/chat"
            << "" << true << Action::NewView << "";
        QTest::newRow("other port") << "https://ai.example.test:8443/chat"
                                    << "" << true << Action::NewView << "";
        QTest::newRow("other scheme") << "http://ai.example.test/chat"
                                      << "" << true << Action::NewView << "";
        QTest::newRow("winPop tab passed over") << "https://pop.example.test/x"
                                                << "" << true << Action::DeviceTab << "4";
    }

    void decide()
    {
        QFETCH(QString, url);
        QFETCH(QString, ignore);
        QFETCH(bool, withDevice);
        QFETCH(Action, action);
        QFETCH(QString, detail);
        const NewWindowRules::Decision d =
            NewWindowRules::decide(url, ignore, withDevice ? &tabs() : nullptr);
        QCOMPARE(d.action, action);
        if (action == Action::OpenExternal)
            QCOMPARE(d.matchedIgnoreItem, detail);
        if (action == Action::Download)
            QCOMPARE(d.extension, detail);
        if (action == Action::DeviceTab)
            QCOMPARE(d.tabIndex, detail.toInt());
    }

    void centredRect()
    {
        QCOMPARE(NewWindowRules::centredRect(QRect(0, 0, 1920, 1040), 0.7), QRect(288, 156, 1344, 728));
    }

    void escape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "SN-01"
                               << "SN-01";
        QTest::newRow("quotes") << "it's \"x\""
                                << "it\\'s \\\"x\\\"";
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\\\b";
        QTest::newRow("line breaks") << "a\nb\r"
                                     << "a\\nb\\r";
        QTest::newRow("control and separators") << QString(QChar(1)) + QChar(0x2028) + "</script>"
                                                << "\\u0001\\u2028\\u003c/script>";
    }

    void escape()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(PageScript::escape(text), escaped);
    }

    void draggableRegionReport_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QRegion>("drag");
        QTest::addColumn<QRegion>("noDrag");
        QTest::newRow("report") << R"({"drag":[[0,0,200,40]],"noDrag":[[180,0,20,20]]})" << true
                                << QRegion(0, 0, 200, 40) << QRegion(180, 0, 20, 20);
        QTest::newRow("empty") << R"({"drag":[],"noDrag":[]})" << true << QRegion() << QRegion();
        QTest::newRow("bad rectangles left out")
            << R"({"drag":[[0,0,-5,9],[1,2,3],"x",[0,0,1e12,5],[5,5,10,10]]})" << true
            << QRegion(5, 5, 10, 10) << QRegion();
        QTest::newRow("not JSON") << "{drag" << false << QRegion() << QRegion();
        QTest::newRow("not an object") << "[[0,0,1,1]]" << false << QRegion() << QRegion();
    }

    void draggableRegionReport()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(QRegion, drag);
        QFETCH(QRegion, noDrag);
        const auto regions = DraggableRegionReport::parse(json);
        QCOMPARE(bool(regions), valid);
        if (regions) {
            QCOMPARE(regions->drag, drag);
            QCOMPARE(regions->noDrag, noDrag);
        }
    }
};

KELVARIN_TEST_MAIN(TestNewWindowRules)
#include "tst_app_browser_newwindowrules.moc"
