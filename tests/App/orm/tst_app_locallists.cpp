#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "orm/data/DatacoreUtil.h"
#include "orm/data/LocalVoLists.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

namespace LocalListsTest {

QStringList boxes;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Files kept aside next to the list file.
QStringList keptAside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.path()).entryList({info.fileName() + QStringLiteral(".broken-*")}, QDir::Files);
}

KeywordVO keyword(const QString &text)
{
    return KeywordVO(1, text, QStringLiteral("https://example.invalid/") + text, QStringLiteral("网址"));
}

QStringList keywordsOf(const QVector<KeywordVO> &list)
{
    QStringList out;
    for (const KeywordVO &k : list)
        out << k.keyword;
    return out;
}

} // namespace LocalListsTest

using namespace LocalListsTest;

class TestLocalLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QUIHelper::setMessageBoxHandler([](const QString &text, int type) {
            boxes << QString::number(type) + QLatin1Char(':') + text;
            return 0;
        });
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        boxes.clear();
        m_path = m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction()));
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    // ---- Writing record lists ----

    void saveWritesCompactArray()
    {
        QCOMPARE(DatacoreUtil::saveToJsonFile(QVector<const DataCore *>(), m_path), 0);
        QCOMPARE(readFile(m_path), QByteArray("[]"));

        const KeywordVO a = keyword(QStringLiteral("a")), b = keyword(QStringLiteral("b"));
        QCOMPARE(DatacoreUtil::saveToJsonFile(QVector<const DataCore *>{&a, nullptr, &b}, m_path), 0);
        QCOMPARE(readFile(m_path), '[' + a.toJson(true) + ',' + b.toJson(true) + ']');
    }

    void failedSaveIsLoggedAndShown()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        KelvarinTest::LogCapture log(QsLogging::ErrorLevel);
        const QString path = m_dir.filePath(QStringLiteral("missing/list.json"));
        const KeywordVO a = keyword(QStringLiteral("a"));

        QCOMPARE(DatacoreUtil::saveToJsonFile(QVector<const DataCore *>{&a}, path), 1);
        QCOMPARE(log.linesWith(QStringLiteral("Failed to create or write file:") + path).size(), 1);
        QTRY_COMPARE(tips.size(), 1);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.first().at(0).toInt(), 2);
        QCOMPARE(tips.first().at(1).toString(),
                 QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!"));
        QCOMPARE(tips.first().at(2).toInt(), 2000);
        QVERIFY(!QFileInfo::exists(path));
    }

    // ---- Typed import ----

    void importList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("shown");
        const QString wrong = QStringLiteral("0:导入数据的实际类型为%1, 和预期类型Base不匹配");
        QTest::newRow("empty array") << "[]" << 0 << QStringList() << QStringList();
        QTest::newRow("object") << "{\"entityType\":\"Base\",\"keyword\":\"a\"}" << 0 << QStringList()
                                << QStringList();
        QTest::newRow("not JSON") << "[{" << 0 << QStringList() << QStringList();
        QTest::newRow("number skipped") << "[1,{\"entityType\":\"Base\",\"keyword\":\"%E4%BD%A0\"}]" << 0
                                        << QStringList{QStringLiteral("你")} << QStringList();
        QTest::newRow("no entityType") << "[{\"keyword\":\"a\"},{\"entityType\":\"Base\",\"keyword\":\"b\"}]"
                                       << 1 << QStringList() << QStringList{wrong.arg(QString())};
        QTest::newRow("stops at other type")
            << "[{\"entityType\":\"Base\",\"keyword\":\"a\"},{\"entityType\":\"DataCore\"},"
               "{\"entityType\":\"Base\",\"keyword\":\"c\"}]"
            << 1 << QStringList{QStringLiteral("a")} << QStringList{wrong.arg(QStringLiteral("DataCore"))};
    }

    void importList()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QStringList, keywords);
        QFETCH(QStringList, shown);
        QVector<KeywordVO> list;
        QCOMPARE(DeviceConfigHelper::importList(text, &list), result);
        QCOMPARE(keywordsOf(list), keywords);
        QCOMPARE(boxes, shown);
    }

    void hotwordIndexDefaults()
    {
        QVector<HotwordVO> list;
        QCOMPARE(DeviceConfigHelper::importList(
                     QStringLiteral("[{\"entityType\":\"Base\",\"hotword\":\"a\"},"
                                    "{\"entityType\":\"Base\",\"hotword\":\"b\",\"index\":\"2\"}]"),
                     &list),
                 0);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).index, -1);
        QCOMPARE(list.at(1).index, 2);
        QCOMPARE(list.at(1).hotword, QStringLiteral("b"));
    }

    // ---- List holders ----

    void keywordsRoundTripThroughTheFile()
    {
        DataHandler<KeywordVO> saved;
        saved.filePath = m_path;
        KeywordVO k(2, QStringLiteral("你好"), QStringLiteral(" C:\\Program Files\\a b.exe "),
                    QStringLiteral("程序 + 100%"));
        saved.add(k);
        saved.add(KeywordVO());
        const QByteArray file = readFile(m_path);
        QVERIFY(file.contains("\"keyword\":\"%E4%BD%A0%E5%A5%BD\""));
        QVERIFY(file.contains("\"keywordType\":2"));
        QVERIFY(file.contains("\"entityType\":\"Base\""));
        QVERIFY(file.startsWith("[{") && file.contains("},{") && !file.contains('\n'));

        DataHandler<KeywordVO> loaded;
        loaded.filePath = m_path;
        loaded.load();
        QCOMPARE(loaded.list.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(loaded.list.at(i).toVariantMap(), saved.list.at(i).toVariantMap());
            QCOMPARE(loaded.list.at(i).id, saved.list.at(i).id);
        }
        QCOMPARE(loaded.list.at(0).content, QStringLiteral(" C:\\Program Files\\a b.exe "));
        QCOMPARE(loaded.list.at(0).keywordTypeDesc, QStringLiteral("程序 + 100%"));
        QVERIFY(boxes.isEmpty());
    }

    void idsStayUniqueWithinOneSecond()
    {
        DataHandler<KeywordVO> handler;
        handler.filePath = m_path;
        QSet<qint64> ids;
        for (const char *text : {"a", "b", "c", "d"})
            ids.insert(handler.add(keyword(QLatin1String(text))));
        QCOMPARE(ids.size(), 4);

        QVERIFY(handler.remove(handler.list.at(2).id));
        QCOMPARE(keywordsOf(handler.list), (QStringList{"a", "b", "d"}));
        DataHandler<KeywordVO> reloaded;
        reloaded.filePath = m_path;
        reloaded.load();
        QCOMPARE(keywordsOf(reloaded.list), (QStringList{"a", "b", "d"}));
    }

    void removingAnUnknownIdChangesNothing()
    {
        DataHandler<KeywordVO> handler;
        handler.filePath = m_path;
        handler.add(keyword(QStringLiteral("a")));
        const QByteArray before = readFile(m_path);
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        QVERIFY(!handler.remove(12345));
        QCOMPARE(log.linesWith(QStringLiteral("指令词未找到，删除失败 - id : 12345")).size(), 1);
        QCOMPARE(handler.list.size(), 1);
        QCOMPARE(readFile(m_path), before);
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("[{\"entityType\":\"Base\",\"keyword\":\"a\"},{\"entity");
        QTest::newRow("object") << QByteArray("{\"entityType\":\"Base\",\"keyword\":\"a\"}");
        QTest::newRow("blanks") << QByteArray("  \n");
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(m_path, content));
        DataHandler<KeywordVO> handler;
        handler.filePath = m_path;
        {
            KelvarinTest::LogCapture log(QsLogging::ErrorLevel);
            handler.load();
            QCOMPARE(log.linesWith(QStringLiteral("kept as")).size(), 1);
        }
        QVERIFY(handler.list.isEmpty());
        QVERIFY(!QFileInfo::exists(m_path));
        const QStringList kept = keptAside(m_path);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = m_dir.filePath(kept.first());
        QCOMPARE(readFile(keptPath), content);

        // Later saves write a new file and leave the kept one alone.
        handler.add(keyword(QStringLiteral("new")));
        QCOMPARE(readFile(keptPath), content);
        QVERIFY(readFile(m_path).contains("\"keyword\":\"new\""));
    }

    void fileOfAnotherTypeIsKeptAside()
    {
        const QByteArray content("[{\"entityType\":\"Base\",\"keyword\":\"a\"},{\"entityType\":\"DataCore\"},"
                                 "{\"entityType\":\"Base\",\"keyword\":\"c\"}]");
        QVERIFY(writeFile(m_path, content));
        DataHandler<KeywordVO> handler;
        handler.filePath = m_path;
        handler.load();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(keywordsOf(handler.list), QStringList{"a"});
        const QStringList kept = keptAside(m_path);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(m_dir.filePath(kept.first())), content);
        // The file now holds what was taken, so the next start shows nothing.
        handler.load();
        QCOMPARE(keywordsOf(handler.list), QStringList{"a"});
        QCOMPARE(boxes.size(), 1);
    }

    void emptyOrMissingFilesLoadQuietly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("empty array") << QByteArray("[]");
    }

    void emptyOrMissingFilesLoadQuietly()
    {
        QFETCH(QByteArray, content);
        if (!content.isNull())
            QVERIFY(writeFile(m_path, content));
        DataHandler<HotwordVO> handler;
        handler.filePath = m_path;
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        handler.load();
        QVERIFY(handler.list.isEmpty());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(boxes.isEmpty());
        QVERIFY(keptAside(m_path).isEmpty());
    }

    void concurrentChangesKeepEveryRecord()
    {
        DataHandler<KeywordVO> handler;
        handler.filePath = m_path;
        const int threads = 4, perThread = 15;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&handler, t] {
                for (int i = 0; i < perThread; ++i) {
                    const qint64 id = handler.add(keyword(QStringLiteral("%1-%2").arg(t).arg(i)));
                    if (i % 3 == 0)
                        handler.remove(id);
                    handler.items();
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();

        const int expected = threads * (perThread - 5);
        QCOMPARE(handler.items().size(), expected);
        QSet<qint64> ids;
        for (const KeywordVO &k : handler.items())
            ids.insert(k.id);
        QCOMPARE(ids.size(), expected);
        DataHandler<KeywordVO> reloaded;
        reloaded.filePath = m_path;
        reloaded.load();
        QCOMPARE(reloaded.list.size(), expected);
    }

    // ---- The process-wide lists ----

    void startWithoutListFiles()
    {
        LocalVoLists *lists = LocalVoLists::getInstance();
        QCOMPARE(LocalVoLists::getInstance(), lists);
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        lists->load();
        QVERIFY(log.lines().isEmpty());
        QVERIFY(boxes.isEmpty());
        QVERIFY(lists->hotwords.items().isEmpty());
        QVERIFY(lists->keywords.items().isEmpty());
        QVERIFY(lists->autoKeywords.items().isEmpty());
        QVERIFY(lists->blockedDomains.items().isEmpty());
        const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config/");
        QCOMPARE(lists->hotwords.filePath, config + QStringLiteral("hotwords.json"));
        QCOMPARE(lists->keywords.filePath, config + QStringLiteral("keywords.json"));
        QCOMPARE(lists->autoKeywords.filePath, config + QStringLiteral("autokeywords.json"));
        QCOMPARE(lists->blockedDomains.filePath, config + QStringLiteral("blockeddomains.json"));
    }

    void startUpLoadsTheLists()
    {
        const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config/");
        QVERIFY(QDir().mkpath(config));
        const auto element = [](const char *member, const char *value) -> QByteArray {
            return QByteArray("[{\"entityType\":\"Base\",\"id\":7,\"") + member + "\":\"" + value + "\"}]";
        };
        QVERIFY(writeFile(config + QStringLiteral("hotwords.json"), element("hotword", "h")));
        QVERIFY(
            writeFile(config + QStringLiteral("keywords.json"), element("keyword", "%E4%BD%A0%E5%A5%BD")));
        QVERIFY(writeFile(config + QStringLiteral("autokeywords.json"), element("keyword", "auto")));
        QVERIFY(writeFile(config + QStringLiteral("blockeddomains.json"), element("domain", "ads.example")));

        Configurations::get()->initialize();

        LocalVoLists *lists = LocalVoLists::getInstance();
        QCOMPARE(lists->hotwords.items().value(0).hotword, QStringLiteral("h"));
        QCOMPARE(lists->keywords.items().value(0).keyword, QStringLiteral("你好"));
        QCOMPARE(lists->keywords.items().value(0).id, qint64(7));
        QCOMPARE(lists->autoKeywords.items().value(0).keyword, QStringLiteral("auto"));
        QCOMPARE(lists->blockedDomains.items().value(0).domain, QStringLiteral("ads.example"));
        for (const char *folder :
             {"/logs", "/config/setting", "/online/device", "/record/rawdata", "/Cache/cef"})
            QVERIFY2(QFileInfo(AppHelper::GetAppDataPath() + QLatin1String(folder)).isDir(), folder);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

KELVARIN_TEST_MAIN(TestLocalLists)
#include "tst_app_locallists.moc"
