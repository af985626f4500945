#include "LogCapture.h"
#include "TestMain.h"
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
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

QJsonArray arrayOf(const RestfulResult &result)
{
    return result.dataArray;
}

// A field of every element, joined by "|".
QString column(const QJsonArray &array, const char *field)
{
    QStringList values;
    for (const QJsonValue &value : array) {
        const QJsonValue member = value.toObject().value(QLatin1String(field));
        values << (member.isDouble() ? QString::number(member.toDouble(), 'f', 0) : member.toString());
    }
    return values.join(QLatin1Char('|'));
}

// A field of every record of the list file, joined by "|" (the file keeps texts percent-encoded).
QString fileColumn(const QString &relative, const char *field)
{
    QFile file(AppHelper::GetAppDataPath() + relative);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return QUrl::fromPercentEncoding(column(QJsonDocument::fromJson(file.readAll()).array(), field).toUtf8());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

DataHandler<KeywordVO> &keywords()
{
    return LocalVoLists::getInstance()->keywords;
}

DataHandler<KeywordVO> &autoKeywords()
{
    return LocalVoLists::getInstance()->autoKeywords;
}

void emptyLists()
{
    for (DataHandler<KeywordVO> *list : {&keywords(), &autoKeywords()}) {
        QMutexLocker lock(&list->mutex());
        list->list.clear();
        list->save();
    }
}

QVariantMap keyword(const QString &word, int type = 0, const QString &content = QStringLiteral("/bin/true"))
{
    return {{"keywordType", QString::number(type)},
            {"keywordTypeDesc", "desc"},
            {"keyword", word},
            {"content", content}};
}

} // namespace

// The voice-search methods of the bridge and the keyword store under them.
class TestHandleVoiceSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_systemData;
    QString m_icon;

private slots:
    void initTestCase()
    {
        Toast::setSuppressed(true);
        // Only the test's own program entries count.
        QVERIFY(m_systemData.isValid());
        qputenv("XDG_DATA_DIRS", m_systemData.path().toLocal8Bit());
        LocalVoLists::getInstance()->load();
        QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));

        const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        m_icon = m_systemData.path() + QStringLiteral("/editor.png");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_icon));
        QVERIFY(writeFile(apps + QStringLiteral("/editor.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Editor\nIcon=" + m_icon.toUtf8() +
                              "\nExec=sh -c true\n"));
        QVERIFY(writeFile(apps + QStringLiteral("/shell.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Shell Tool\nExec=sh\n"));
    }
    void init() { emptyLists(); }

    void addKeyWord_data();
    void addKeyWord();
    void pages_data();
    void pages();
    void editAndDelete();
    void sameSecondIds();
    void concurrentEdits();
    void programs();
    void typeLabels_data();
    void typeLabels();
};

void TestHandleVoiceSearch::addKeyWord_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("words"); // keywords afterwards

    QTest::newRow("new word, trimmed")
        << keyword(QStringLiteral("  calc \t"), 0, QStringLiteral(" /usr/bin/calc ")) << 0 << "成功获取"
        << "notepad|calc";
    QTest::newRow("duplicate in other case")
        << keyword(QStringLiteral("NotePad")) << 1 << "指令词重复, 请换一个指令词"
        << "notepad";
    QTest::newRow("no items") << QVariantMap() << 1 << "请求没有参数"
                              << "notepad";
    QVariantMap missing = keyword(QStringLiteral("x"));
    missing.remove(QStringLiteral("content"));
    QTest::newRow("content missing") << missing << 1 << "请求参数错误"
                                     << "notepad";
}

void TestHandleVoiceSearch::addKeyWord()
{
    QFETCH(QVariantMap, items);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, words);

    QCOMPARE(call("voiceSearch/addKeyWord", keyword(QStringLiteral("notepad"))).code, 0);
    const RestfulResult result = call("voiceSearch/addKeyWord", items);
    QCOMPARE(result.code, code);
    QCOMPARE(result.message, QString(message));
    const QJsonArray listed = arrayOf(call("voiceSearch/getKeyWords"));
    QCOMPARE(column(listed, "keyword"), words);
    // The file holds what the list holds.
    QCOMPARE(fileColumn(QStringLiteral("/config/keywords.json"), "keyword"), words);
    if (code == 0) {
        QCOMPARE(column(result.dataArray, "keyword"), words);
        QCOMPARE(column(listed, "content"), QStringLiteral("/bin/true|/usr/bin/calc"));
    }
}

void TestHandleVoiceSearch::pages_data()
{
    QTest::addColumn<QVariantMap>("items");
    QTest::addColumn<QString>("words"); // empty with total -1: the whole list as an array
    QTest::addColumn<int>("total");

    QTest::newRow("page 2 of size 10")
        << QVariantMap{{"pageSize", "10"}, {"pageNo", "2"}} << "w10|w11|w12|w13|w14" << 15;
    QTest::newRow("page 3 of size 10 is empty")
        << QVariantMap{{"pageSize", "10"}, {"pageNo", "3"}} << "" << 15;
    QTest::newRow("page 0") << QVariantMap{{"pageSize", "10"}, {"pageNo", "0"}} << "" << 15;
    QTest::newRow("page -1") << QVariantMap{{"pageSize", "4"}, {"pageNo", "-1"}} << "" << 15;
    QTest::newRow("size 0") << QVariantMap{{"pageSize", "0"}, {"pageNo", "1"}} << "" << 15;
    QTest::newRow("size not a number") << QVariantMap{{"pageSize", "x"}, {"pageNo", "1"}} << "" << 15;
    QTest::newRow("only pageNo") << QVariantMap{{"pageNo", "2"}} << "all" << -1;
}

void TestHandleVoiceSearch::pages()
{
    QFETCH(QVariantMap, items);
    QFETCH(QString, words);
    QFETCH(int, total);

    QVector<KeywordVO> records;
    QStringList all;
    for (int i = 0; i < 15; ++i) {
        records.append(KeywordVO(0, QStringLiteral("w%1").arg(i), QStringLiteral("c"), QStringLiteral("d")));
        all << QStringLiteral("w%1").arg(i);
    }
    keywords().addAll(records);
    const RestfulResult result = call("voiceSearch/getKeyWords", items);
    QCOMPARE(result.code, 0);
    if (total < 0) {
        QCOMPARE(column(result.dataArray, "keyword"), all.join(QLatin1Char('|')));
    } else {
        QCOMPARE(result.dataObject.value("totalNum").toInt(), total);
        QCOMPARE(column(result.dataObject.value("array").toArray(), "keyword"), words);
    }
}

void TestHandleVoiceSearch::editAndDelete()
{
    call("voiceSearch/addKeyWord", keyword(QStringLiteral("alpha"), 1, QStringLiteral("/tmp")));
    call("voiceSearch/addKeyWord", keyword(QStringLiteral("beta"), 2, QStringLiteral("http://127.0.0.1/")));
    const QJsonArray before = arrayOf(call("voiceSearch/getKeyWords"));
    const QString alphaId = QString::number(before.at(0).toObject().value("id").toDouble(), 'f', 0);
    const QString betaId = QString::number(before.at(1).toObject().value("id").toDouble(), 'f', 0);
    QVERIFY(alphaId != betaId);

    // Only id and keyword: type, description and content stay; the word of another is accepted.
    RestfulResult edited = call("voiceSearch/editKeyWord", {{"id", alphaId}, {"keyword", " beta "}});
    QCOMPARE(edited.code, 0);
    QCOMPARE(column(edited.dataArray, "keyword"), QStringLiteral("beta|beta"));
    QCOMPARE(column(edited.dataArray, "keywordType"), QStringLiteral("1|2"));
    QCOMPARE(column(edited.dataArray, "content"), QStringLiteral("/tmp|http://127.0.0.1/"));
    QCOMPARE(column(edited.dataArray, "id"), alphaId + QLatin1Char('|') + betaId);
    QCOMPARE(fileColumn(QStringLiteral("/config/keywords.json"), "keyword"), QStringLiteral("beta|beta"));
    QCOMPARE(keywords().items().at(0).keywordTypeDesc, QStringLiteral("desc"));

    const struct
    {
        const char *method;
        QVariantMap items;
        int code;
        const char *message;
    } refused[] = {
        {"voiceSearch/editKeyWord", {{"id", "1"}}, 1, "没有该关键字"},
        {"voiceSearch/editKeyWord", {{"keyword", "x"}}, 1, "请求中没有带有效参数"},
        {"voiceSearch/editKeyWord", {}, 1, "请求没有参数"},
        {"voiceSearch/deleteKeyWord", {{"x", "1"}}, 1, "请求中没有带有效参数"},
        {"voiceSearch/deleteKeyWord", {}, 1, "请求没有参数"},
        {"voiceSearch/deleteKeyWord", {{"id", "1"}}, 0, "成功获取"},
    };
    for (const auto &row : refused) {
        const RestfulResult result = call(QLatin1String(row.method), row.items);
        QCOMPARE(result.code, row.code);
        QCOMPARE(result.message, QString::fromUtf8(row.message));
    }
    QCOMPARE(keywords().items().size(), 2);

    const RestfulResult deleted = call("voiceSearch/deleteKeyWord", {{"id", betaId}});
    QCOMPARE(deleted.code, 0);
    QCOMPARE(column(deleted.dataArray, "id"), alphaId);
    QCOMPARE(fileColumn(QStringLiteral("/config/keywords.json"), "id"), alphaId);
}

void TestHandleVoiceSearch::sameSecondIds()
{
    // Records added in one batch or one second never share an id, so an edit or a deletion
    // reaches the record it names.
    keywords().addAll({KeywordVO(0, "a", "1", "d"), KeywordVO(0, "b", "2", "d")});
    call("voiceSearch/addKeyWord", keyword(QStringLiteral("c")));
    call("voiceSearch/addKeyWord", keyword(QStringLiteral("d")));
    const QVector<KeywordVO> records = keywords().items();
    QSet<qint64> ids;
    for (const KeywordVO &record : records)
        ids.insert(record.id);
    QCOMPARE(ids.size(), 4);
    QCOMPARE(call("voiceSearch/deleteKeyWord", {{"id", QString::number(records.at(1).id)}}).code, 0);
    QCOMPARE(column(arrayOf(call("voiceSearch/getKeyWords")), "keyword"), QStringLiteral("a|c|d"));
    QCOMPARE(
        call("voiceSearch/editKeyWord", {{"id", QString::number(records.at(3).id)}, {"keyword", "e"}}).code,
        0);
    QCOMPARE(column(arrayOf(call("voiceSearch/getKeyWords")), "keyword"), QStringLiteral("a|c|e"));
}

void TestHandleVoiceSearch::concurrentEdits()
{
    QVector<KeywordVO> records;
    for (int i = 0; i < 8; ++i)
        records.append(KeywordVO(0, QStringLiteral("k%1").arg(i), QStringLiteral("c"), QStringLiteral("d")));
    keywords().addAll(records);
    const QVector<KeywordVO> stored = keywords().items();
    // Eight edits at once, each on its own record, from the bridge's worker pool.
    QList<QFuture<RestfulResult>> edits;
    for (const KeywordVO &record : stored) {
        const QVariantMap items{{"id", QString::number(record.id)},
                                {"content", QString(record.keyword + QStringLiteral("-new"))}};
        edits << QtConcurrent::run(IDistributor::workerPool(), [items]() -> RestfulResult {
            return call("voiceSearch/editKeyWord", items);
        });
    }
    for (QFuture<RestfulResult> &edit : edits)
        QCOMPARE(edit.result().code, 0);
    for (const KeywordVO &record : keywords().items())
        QCOMPARE(record.content, record.keyword + QStringLiteral("-new"));
}

void TestHandleVoiceSearch::programs()
{
    // Installed programs, none picked yet.
    RestfulResult installed = call("voiceSearch/installedAppList");
    QCOMPARE(installed.code, 0);
    QCOMPARE(column(installed.dataArray, "name"), QStringLiteral("Editor|Shell Tool"));
    QCOMPARE(column(installed.dataArray, "iconPath").section(QLatin1Char('|'), 0, 0), m_icon);
    const QImage icon = QImage::fromData(
        QByteArray::fromBase64(installed.dataArray.at(0).toObject().value("icon").toString().toLatin1()),
        "PNG");
    QCOMPARE(icon.size(), QSize(64, 64));
    QVERIFY(!installed.dataArray.at(0).toObject().value("checked").toBool());

    // checkedIconBox twice adds two records; unchecked removes one per call.
    const QString iconPath = QString::fromLatin1(m_icon.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    const QVariantMap pick{{"checked", "true"}, {"name", "Editor"}, {"iconPath", iconPath}};
    QCOMPARE(call("voiceSearch/checkedIconBox", pick).code, 0);
    RestfulResult picked = call("voiceSearch/checkedIconBox", pick);
    QCOMPARE(picked.message, QStringLiteral("成功操作"));
    QCOMPARE(column(picked.dataArray, "name"), QStringLiteral("Editor|Editor"));
    QCOMPARE(column(picked.dataArray, "iconPath"), m_icon + QLatin1Char('|') + m_icon);
    QCOMPARE(fileColumn(QStringLiteral("/config/autokeywords.json"), "keyword"),
             QStringLiteral("Editor|Editor"));
    QCOMPARE(autoKeywords().items().at(0).keywordType, 3);
    QCOMPARE(autoKeywords().items().at(0).keywordTypeDesc, QStringLiteral("自动检测关键词"));
    installed = call("voiceSearch/installedAppList");
    QCOMPARE(column(installed.dataArray, "checked"), QString("|")); // booleans are not texts
    QVERIFY(installed.dataArray.at(0).toObject().value("checked").toBool());
    QVERIFY(!installed.dataArray.at(1).toObject().value("checked").toBool());

    RestfulResult unpicked =
        call("voiceSearch/checkedIconBox", {{"checked", "false"}, {"name", "Editor"}, {"iconPath", ""}});
    QCOMPARE(column(unpicked.dataArray, "name"), QStringLiteral("Editor"));
    LogCapture log;
    unpicked = call("voiceSearch/checkedIconBox", {{"checked", "0"}, {"name", "Nobody"}, {"iconPath", ""}});
    QCOMPARE(unpicked.code, 0);
    QVERIFY(!log.linesWith("指令词未找到，删除失败 - keyword :Nobody").isEmpty());
    QCOMPARE(call("voiceSearch/checkedIconBox", {{"checked", "1"}, {"name", "x"}}).message,
             QStringLiteral("请求参数错误"));
    QCOMPARE(call("voiceSearch/checkedIconBox").message, QStringLiteral("请求没有参数"));

    // detectedAppList replaces the picks with every installed program.
    const RestfulResult detected = call("voiceSearch/detectedAppList");
    QCOMPARE(column(detected.dataArray, "name"), QStringLiteral("Editor|Shell Tool"));
    QCOMPARE(fileColumn(QStringLiteral("/config/autokeywords.json"), "keyword"),
             QStringLiteral("Editor|Shell Tool"));
    QCOMPARE(column(call("voiceSearch/updateUIState").dataArray, "name"),
             QStringLiteral("Editor|Shell Tool"));
    installed = call("voiceSearch/installedAppList");
    for (const QJsonValue &program : installed.dataArray)
        QVERIFY(program.toObject().value("checked").toBool());
    QVERIFY(autoKeywords().items().at(0).id != autoKeywords().items().at(1).id);
}

void TestHandleVoiceSearch::typeLabels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << "程序/文件";
    QTest::newRow("1") << 1 << "文件夹";
    QTest::newRow("2") << 2 << "网站";
    QTest::newRow("7") << 7 << "网站";
}

void TestHandleVoiceSearch::typeLabels()
{
    QFETCH(int, type);
    QFETCH(QString, label);
    call("voiceSearch/addKeyWord", keyword(QStringLiteral("w"), type));
    const QJsonObject listed = arrayOf(call("voiceSearch/getKeyWords")).at(0).toObject();
    QCOMPARE(listed.value("keywordTypeDesc").toString(), label);
    QCOMPARE(listed.value("keywordType").toInt(), type);
}

KELVARIN_TEST_MAIN(TestHandleVoiceSearch)
#include "tst_app_handle_voice_search.moc"
