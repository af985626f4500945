#include "FakeMainWindow.h"
#include "FileSearchTree.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/cefProxy/Handle_Everything.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "orm/data/LocalVoLists.h"
#include "util/AppHelper.h"
#include "util/EverythingHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

using namespace KelvarinTest;

namespace {

RestfulResult call(const QString &method, const QVariantMap &items = QVariantMap())
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
    if (!entry)
        return RestfulResult(QStringLiteral("not registered: ") + method);
    return IDistributor::run(*entry, items);
}

// Runs the method on the bridge's worker pool, as the dispatchers do, while the GUI thread
// processes its events.
RestfulResult callOnWorker(const QString &method, const QVariantMap &items)
{
    QFuture<RestfulResult> future = QtConcurrent::run(
        IDistributor::workerPool(), [method, items]() -> RestfulResult { return call(method, items); });
    const bool finished = QTest::qWaitFor([&future] { return future.isFinished(); }, 30000);
    Q_UNUSED(finished)
    return future.result();
}

QString namesOf(const QJsonArray &hits)
{
    QStringList names;
    for (const QJsonValue &hit : hits)
        names << hit.toObject().value(QStringLiteral("fileName")).toString();
    return names.join(QLatin1Char('|'));
}

QString manyNames(int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QStringLiteral("many_%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    return names.join(QLatin1Char('|'));
}

struct CurrentDevice
{
    DeviceContext context;
    CurrentDevice()
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = &context;
    }
    ~CurrentDevice()
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }
};

} // namespace

// The file-search methods of the bridge over the indexed test tree.
class TestHandleEverything : public QObject
{
    Q_OBJECT

    FileSearchTree m_files;

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.build(homeDir()));
        for (int i = 0; i < 50; ++i) {
            QFile file(m_files.tree + QStringLiteral("/many/many_%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(QDir().mkpath(m_files.tree + QStringLiteral("/many")) && file.open(QIODevice::WriteOnly));
        }
        QFile big(m_files.tree + QStringLiteral("/big.zip"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.write(QByteArray(1536, 'x')) == 1536);
        big.close();
        LocalVoLists::getInstance()->load();
        LocalVoLists::getInstance()->autoKeywords.add(
            KeywordVO(3, QStringLiteral("WordPad"), m_files.icon, QStringLiteral("auto")));

        EverythingHelper *helper = EverythingHelper::instance();
        QVERIFY2(helper, "the Findly plug-in did not load");
        QVERIFY(helper->checkAndStartProcess(EverythingHelper::ServiceProcessName,
                                             QStringLiteral("plugins/Everything32/Everything.exe")));
        QTRY_VERIFY_WITH_TIMEOUT(!helper->search(0, QStringLiteral("many_"), 2, 10).isEmpty(), 60000);
    }

    void refused_data();
    void refused();
    void pages_data();
    void pages();
    void hitForms();
    void openAiTabWeb();
};

void TestHandleEverything::refused_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<QString>("message");

    const QString missing = QStringLiteral("没有keyword字段 或者 type字段");
    const QString invalid = QStringLiteral("keyword字段 或者 type字段 参数错误");
    QTest::newRow("no items") << QVariantMap() << missing;
    QTest::newRow("keyword without type") << QVariantMap{{"keyword", "notes"}} << missing;
    QTest::newRow("type without keyword") << QVariantMap{{"type", "2"}} << missing;
    QTest::newRow("type 0") << QVariantMap{{"keyword", "notes"}, {"type", "0"}} << invalid;
    QTest::newRow("type not a number") << QVariantMap{{"keyword", "notes"}, {"type", "x"}} << invalid;
    QTest::newRow("empty keyword") << QVariantMap{{"keyword", ""}, {"type", "2"}} << invalid;
}

void TestHandleEverything::refused()
{
    QFETCH(QVariantMap, items);
    QFETCH(QString, message);
    const RestfulResult result = call("everything/search", items);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.message, message);
    QVERIFY(result.dataObject.isEmpty());
}

void TestHandleEverything::pages_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<QString>("names");

    const QVariantMap many{{"keyword", "many_"}, {"type", "2"}};
    QTest::newRow("defaults: first 10") << many << manyNames(0, 9);
    QVariantMap third = many;
    third.insert("pageIndex", "2");
    third.insert("pageRecordsCnt", "20");
    QTest::newRow("2 x 20 starts at 40") << third << manyNames(40, 49);
    QVariantMap all = many;
    all.insert("pageRecordsCnt", "0");
    QTest::newRow("0 means 10000") << all << manyNames(0, 49);
    QVariantMap past = many;
    past.insert("pageIndex", "5");
    QTest::newRow("past the end") << past << QString();
    QTest::newRow("no hits") << QVariantMap{{"keyword", "nothing-like-this"}, {"type", "7"}} << QString();
}

void TestHandleEverything::pages()
{
    QFETCH(QVariantMap, items);
    QFETCH(QString, names);
    const RestfulResult result = call("everything/search", items);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.message, QStringLiteral("超级搜索执行成功"));
    const QJsonArray hits = result.dataObject.value("searchDataArray").toArray();
    QCOMPARE(namesOf(hits), names);
    QCOMPARE(result.dataObject.value("searchDataCount").toInt(), hits.size());
    QCOMPARE(result.dataObject.value("searchDataType"), QJsonValue(items.value("type").toString()));
    QVERIFY(result.dataObject.contains("searchDataArray"));
}

void TestHandleEverything::hitForms()
{
    // A file hit: seven members, the size as text.
    RestfulResult result = call("everything/search", {{"keyword", "big"}, {"type", "9"}});
    QCOMPARE(result.dataObject.value("searchDataType").toString(), QStringLiteral("9"));
    QJsonObject hit = result.dataObject.value("searchDataArray").toArray().at(0).toObject();
    QCOMPARE(hit.keys(),
             (QStringList{"fileName", "fullPath", "isFile", "isFolder", "lastModified", "path", "size"}));
    QCOMPARE(hit.value("size").toString(), QStringLiteral("1.50 KB"));
    QCOMPARE(hit.value("fullPath").toString(), m_files.tree + QStringLiteral("/big.zip"));
    QCOMPARE(hit.value("path").toString(), m_files.tree);
    QVERIFY(hit.value("isFile").toBool());
    QVERIFY(!hit.value("isFolder").toBool());
    QCOMPARE(
        hit.value("lastModified").toString(),
        QFileInfo(m_files.tree + QStringLiteral("/big.zip")).lastModified().toString("yyyy-MM-dd HH:mm:ss"));

    result = call("everything/search", {{"keyword", "Notes"}, {"type", "2"}});
    hit = result.dataObject.value("searchDataArray").toArray().at(0).toObject();
    QCOMPARE(hit.value("size").toString(), QStringLiteral("1 Byte"));

    // A folder hit.
    result = call("everything/search", {{"keyword", "notes"}, {"type", "3"}});
    hit = result.dataObject.value("searchDataArray").toArray().at(0).toObject();
    QCOMPARE(hit.value("fileName").toString(), QStringLiteral("notes_dir"));
    QVERIFY(hit.value("isFolder").toBool());

    // A program hit: four members, checked from the picked programs.
    result = call("everything/search", {{"keyword", "word"}, {"type", "1"}, {"pageRecordsCnt", "3"}});
    const QJsonArray programs = result.dataObject.value("searchDataArray").toArray();
    QCOMPARE(namesOf(programs), QStringLiteral("Word Viewer|WordPad|word tool 01"));
    QCOMPARE(result.dataObject.value("searchDataType").toString(), QStringLiteral("1"));
    for (const QJsonValue &value : programs) {
        const QJsonObject program = value.toObject();
        QCOMPARE(program.keys(), (QStringList{"checked", "fileName", "icon", "iconPath"}));
        QCOMPARE(program.value("checked").toBool(),
                 program.value("fileName").toString() == QLatin1String("WordPad"));
        QCOMPARE(program.value("iconPath").toString(), m_files.icon);
        const QImage icon =
            QImage::fromData(QByteArray::fromBase64(program.value("icon").toString().toLatin1()));
        QCOMPARE(icon.size(), QSize(64, 64));
    }
}

void TestHandleEverything::openAiTabWeb()
{
    const QString method = QStringLiteral("everything/openAiTabWeb");
    QCOMPARE(call(method, {{"x", "1"}}).message, QStringLiteral("没有tabName字段"));
    QCOMPARE(call(method).message, QStringLiteral("没有tabName字段"));

    FakeMainWindow window;
    AppHelper::getInstance()->setMainWindowObject(&window);
    // A main window but no device: nothing changes.
    RestfulResult result = callOnWorker(method, {{"tabName", "AI"}});
    QCOMPARE(result.code, 1);
    QCOMPARE(result.message, QStringLiteral("context为空,当前未接入设备"));
    QCoreApplication::processEvents();
    QCOMPARE(window.calls, QStringList());

    {
        CurrentDevice device;
        result = callOnWorker(method, {{"tabName", "AI"}});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("打开tab栏item项成功"));
        QVERIFY(result.dataObject.isEmpty() && result.data.isEmpty());
        QCOMPARE(window.calls, QStringList{"selectViewByTabName AI"});

        // The GUI thread does not run the call in time: a bounded wait, then a failure.
        const int timeout = Handle_Everything::openTabTimeoutMs();
        Handle_Everything::setOpenTabTimeoutMs(50);
        QFuture<RestfulResult> blocked =
            QtConcurrent::run(IDistributor::workerPool(), [method]() -> RestfulResult {
                return call(method, {{"tabName", "B"}});
            });
        blocked.waitForFinished(); // no events meanwhile
        Handle_Everything::setOpenTabTimeoutMs(timeout);
        QCOMPARE(blocked.result().code, 1);
        QCOMPARE(blocked.result().message, QStringLiteral("打开tab栏item项失败"));
        // The late call still runs safely.
        QTRY_COMPARE(window.calls.size(), 2);

        AppHelper::getInstance()->setMainWindowObject(nullptr);
        result = callOnWorker(method, {{"tabName", "AI"}});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, QStringLiteral("打开tab栏item项失败"));
    }
}

KELVARIN_TEST_MAIN(TestHandleEverything)
#include "tst_app_handle_everything.moc"
