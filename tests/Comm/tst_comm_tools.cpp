#include "CommException.h"
#include "JsonHelper.h"
#include "QsLog.h"
#include "TestMain.h"
#include "Util.h"

#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace QsLogging;

namespace {

// Log lines arrive from worker threads.
QMutex s_logMutex;
QStringList s_logLines;
void captureLog(const QString &message, Level level)
{
    if (level != FatalLevel)
        return;
    QMutexLocker lock(&s_logMutex);
    s_logLines << message;
}
QStringList fatalLines()
{
    QMutexLocker lock(&s_logMutex);
    return s_logLines;
}

// Collects Qt warnings while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        s_warnings.clear();
        m_previous = qInstallMessageHandler(&WarningCapture::handler);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const { return s_warnings; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            s_warnings << message;
    }
    static QStringList s_warnings;
    QtMessageHandler m_previous;
};
QStringList WarningCapture::s_warnings;

QByteArray compact(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact);
}

} // namespace

class Shape : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name)

public:
    QString m_name = QStringLiteral("shape");
};

class Circle : public Shape
{
    Q_OBJECT
    Q_PROPERTY(int radius MEMBER m_radius)
    Q_PROPERTY(bool filled MEMBER m_filled)
    Q_PROPERTY(QString label MEMBER m_label)

public:
    explicit Circle(int radius = 3) : m_radius(radius) {}
    int m_radius;
    bool m_filled = true;
    QString m_label = QStringLiteral("圆 \"one\"");
};

class TestCommTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Logger::destroyInstance();
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&captureLog));
    }
    void init()
    {
        QMutexLocker lock(&s_logMutex);
        s_logLines.clear();
    }

    void exceptionCarriesMessage()
    {
        const QString text = QStringLiteral("插件加载失败: Blufin");
        CommException original(text);
        QCOMPARE(original.message(), text);
        QCOMPARE(QString::fromUtf8(original.what()), text);

        CommException copy(original);
        CommException moved(std::move(copy));
        CommException assigned(QStringLiteral("other"));
        assigned = moved;
        QCOMPARE(QString::fromUtf8(assigned.what()), text);

        // clone and raise keep the type across the library boundary.
        QScopedPointer<QException> cloned(original.clone());
        try {
            cloned->raise();
            QFAIL("raise did not throw");
        } catch (const CommException &e) {
            QCOMPARE(e.message(), text);
        }
    }

    void parseValidAndQuoted_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("object") << QByteArray("{\"a\":1,\"b\":[true,null]}")
                                << QByteArray("{\"a\":1,\"b\":[true,null]}");
        QTest::newRow("array") << QByteArray(" [1, \"x\"]\n") << QByteArray("[1,\"x\"]");
        // Escapes inside strings of a plain document stay as they are.
        QTest::newRow("escaped quote and backslash")
            << QByteArray("{\"q\":\"say \\\"hi\\\"\",\"p\":\"C:\\\\dir\\\\\"}")
            << QByteArray("{\"p\":\"C:\\\\dir\\\\\",\"q\":\"say \\\"hi\\\"\"}");
        QTest::newRow("object stored as a JSON string")
            << QByteArray("\"{\\\"k\\\":\\\"v\\\",\\\"n\\\":2}\"") << QByteArray("{\"k\":\"v\",\"n\":2}");
        QTest::newRow("stored string with escapes inside")
            << QByteArray("\"{\\\"p\\\":\\\"C:\\\\\\\\dir\\\",\\\"q\\\":\\\"\\\\\\\"x\\\\\\\"\\\"}\"")
            << QByteArray("{\"p\":\"C:\\\\dir\",\"q\":\"\\\"x\\\"\"}");
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"a\":\"\xE4\xB8\xAD\"}") << QByteArray("{\"a\":\"\xE4\xB8\xAD\"}");
    }
    void parseValidAndQuoted()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        WarningCapture capture;
        const QJsonDocument document = Comm::JsonHelper::Get().Parse(input);
        QCOMPARE(compact(document), expected);
        QCOMPARE(capture.warnings(), QStringList());
        // The text overload parses the same document.
        QCOMPARE(compact(Comm::JsonHelper::Get().Parse(QString::fromUtf8(input))), expected);
    }

    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("warning");
        QTest::newRow("garbage") << QByteArray("{\"a\":1} x")
                                 << QStringLiteral(
                                        "JsonHelper::Parse Error:garbage at the end of the document");
        QTest::newRow("unterminated") << QByteArray("{\"a\":") << QString();
        QTest::newRow("bare number") << QByteArray("42") << QString();
        QTest::newRow("string that is not JSON") << QByteArray("\"hello\"") << QString();
        QTest::newRow("blank") << QByteArray("   ") << QString();
        // Escaped text without the outer quotes is not a JSON string.
        QTest::newRow("escaped without quotes") << QByteArray("{\\\"a\\\":1}") << QString();
    }
    void parseErrors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, warning);
        WarningCapture capture;
        QVERIFY(Comm::JsonHelper::Get().Parse(input).isNull());
        const QStringList warnings = capture.warnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QLatin1String("JsonHelper::Parse Error:")),
                 qPrintable(warnings.first()));
        QVERIFY(warnings.first().size() > int(qstrlen("JsonHelper::Parse Error:")));
        if (!warning.isEmpty())
            QCOMPARE(warnings.first(), warning);
    }

    void parseEmptyIsSilent()
    {
        WarningCapture capture;
        QVERIFY(Comm::JsonHelper::Get().Parse(QByteArray()).isNull());
        QVERIFY(Comm::JsonHelper::Get().Parse(QString()).isNull());
        QCOMPARE(capture.warnings(), QStringList());
    }

    void fillJsonTakesOwnPropertiesOnly()
    {
        Circle circle(7);
        QJsonObject json;
        json.insert(QStringLiteral("kept"), 1);
        Comm::JsonHelper::Get().FillJson(&circle, json);
        QCOMPARE(compact(QJsonDocument(json)),
                 QByteArray("{\"filled\":true,\"kept\":1,\"label\":\"圆 \\\"one\\\"\",\"radius\":7}"));

        auto objects = QSharedPointer<VectorWithDestructor<QObject *>>::create();
        objects->push_back(new Circle(1));
        objects->push_back(nullptr);
        objects->push_back(new Circle(2));
        QJsonArray array;
        Comm::JsonHelper::Get().FillJson(objects, array);
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(0).toObject().value(QStringLiteral("radius")).toInt(), 1);
        QVERIFY(array.at(1).toObject().isEmpty());
        QCOMPARE(array.at(2).toObject().value(QStringLiteral("radius")).toInt(), 2);
    }

    void getJson()
    {
        const Comm::JsonHelper &json = Comm::JsonHelper::Get();
        QCOMPARE(json.GetJson(QStringLiteral("k"), QStringLiteral("v\"1")), QByteArray("{\"k\":\"v\\\"1\"}"));
        QCOMPARE(
            json.GetJson(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("1")),
            QByteArray("{\"a\":\"1\",\"b\":\"2\"}"));
        const QStringList keys{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        QCOMPARE(json.GetJson(keys, QStringList{QStringLiteral("1"), QStringLiteral("2")}),
                 QByteArray("{\"x\":\"1\",\"y\":\"2\"}"));
        QCOMPARE(json.GetJson(QStringList{QStringLiteral("x")},
                              QStringList{QStringLiteral("1"), QStringLiteral("2")}),
                 QByteArray("{\"x\":\"1\"}"));
        QCOMPARE(json.GetJson(QJsonArray{1, QStringLiteral("中")}), QByteArray("[1,\"中\"]"));
    }

    void runInThreadRunsOnNewThreadAndCleansUp()
    {
        std::atomic<QThread *> ranOn{nullptr};
        QPointer<QThread> thread = Util::runInThread([&ranOn] { ranOn = QThread::currentThread(); });
        QVERIFY(thread);
        QTRY_VERIFY(thread.isNull());
        QVERIFY(ranOn.load() != nullptr);
        QVERIFY(ranOn.load() != QThread::currentThread());
    }

    void runInThreadMovesContext()
    {
        auto *context = new QObject;
        QSemaphore done;
        std::atomic<QThread *> affinity{nullptr};
        std::atomic<QThread *> ranOn{nullptr};
        QPointer<QThread> thread = Util::runInThread(
            [&] {
                affinity = context->thread();
                ranOn = QThread::currentThread();
                done.release();
            },
            context);
        // Blocking here keeps the finished thread object alive for the checks below.
        QVERIFY(done.tryAcquire(1, 10000));
        QCOMPARE(ranOn.load(), thread.data());
        QCOMPARE(affinity.load(), thread.data());
        QCOMPARE(context->thread(), thread.data());
        QTRY_VERIFY(thread.isNull());
        delete context;
    }

    void runInThreadSurvivesThrowingJob_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("std exception") << 0 << QStringLiteral("boom");
        QTest::newRow("CommException") << 1 << QStringLiteral("插件 missing");
        QTest::newRow("not an exception class") << 2 << QString();
    }
    void runInThreadSurvivesThrowingJob()
    {
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QPointer<QThread> thread = Util::runInThread([kind, detail] {
            if (kind == 0)
                throw std::runtime_error(detail.toStdString());
            if (kind == 1)
                throw CommException(detail);
            throw 42;
        });
        // The thread still ends and deletes itself.
        QTRY_VERIFY(thread.isNull());
        const QStringList lines = fatalLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("[FATAL ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("多线程执行出现异常")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(detail), qPrintable(lines.first()));
    }

    void backgroundJobsRunInOrderOnOneThread()
    {
        // Shared with the jobs, which may still be returning when the test ends.
        struct Record
        {
            QMutex mutex;
            QStringList order;
            QList<QThread *> threads;
            QSemaphore done;
        };
        const auto record = std::make_shared<Record>();
        auto job = [record](const QString &name) {
            return [record, name] {
                {
                    QMutexLocker lock(&record->mutex);
                    record->order << name;
                    record->threads << QThread::currentThread();
                }
                record->done.release();
            };
        };
        Util::runInBackgroundThread(job(QStringLiteral("first")));
        Util::runInBackgroundThread([] { throw std::runtime_error("background boom"); });
        Util::runInBackgroundThread(job(QStringLiteral("second")));
        QVERIFY(record->done.tryAcquire(2, 10000));
        QMutexLocker lock(&record->mutex);
        QCOMPARE(record->order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(record->threads.at(0), record->threads.at(1));
        QVERIFY(record->threads.at(0) != QThread::currentThread());
        QCOMPARE(fatalLines().size(), 1);
        QVERIFY(fatalLines().first().contains(QStringLiteral("background boom")));
        lock.unlock();

        // Later jobs still reach the running thread.
        Util::runInBackgroundThread(job(QStringLiteral("third")));
        QVERIFY(record->done.tryAcquire(1, 10000));
        lock.relock();
        QCOMPARE(record->order.last(), QStringLiteral("third"));
        QCOMPARE(record->threads.last(), record->threads.first());
    }
};

KELVARIN_TEST_MAIN(TestCommTools)
#include "tst_comm_tools.moc"
