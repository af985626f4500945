#include "TestMain.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/chating/ChatImp.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// One recogniser result, `at` seconds after the start of the row.
struct Result
{
    qint64 at;
    QString text;
    QString finishText; // empty: a partial result
};
using Results = QVector<Result>;

constexpr qint64 kBase = 1700000000;

QSharedPointer<WorkData> asrData(AsrResult *result)
{
    auto data = QSharedPointer<WorkData>::create(nullptr);
    data->nodeType = NodeType_Asr;
    data->payload = result;
    return data;
}

} // namespace

Q_DECLARE_METATYPE(Results)

class TestChatImp : public QObject
{
    Q_OBJECT
private slots:
    void results_data()
    {
        QTest::addColumn<Results>("results");
        QTest::addColumn<QStringList>("texts");     // the live texts, in order
        QTest::addColumn<QList<qint64>>("times");   // the chat lines' times after kBase
        QTest::addColumn<QStringList>("sentences"); // the chat lines' texts

        QTest::newRow("turn of 0, 8, 17 s; 40 s starts one")
            << Results{{0, "a", "a"}, {8, "b", "b"}, {17, "c", "c"}, {40, "d", "d"}}
            << QStringList{"a", "b", "c", "d"} << QList<qint64>{0, 0, 0, 40}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow("10 s continues, 11 s starts")
            << Results{{0, "a", "a"}, {10, "b", "b"}, {21, "c", "c"}} << QStringList{"a", "b", "c"}
            << QList<qint64>{0, 0, 21} << QStringList{"a", "b", "c"};
        QTest::newRow("partial results give text only")
            << Results{{0, "hel", ""}, {1, "hello", ""}, {2, "hello", "hello"}}
            << QStringList{"hel", "hello", "hello"} << QList<qint64>{2} << QStringList{"hello"};
        QTest::newRow("leading punctuation dropped from the live text")
            << Results{{0, QStringLiteral("，你好"), QStringLiteral("，你好")}, {1, ".x", ""}}
            << QStringList{QStringLiteral("你好"), "x"} << QList<qint64>{0}
            << QStringList{QStringLiteral("，你好")};
    }

    void results()
    {
        QFETCH(Results, results);
        QFETCH(QStringList, texts);
        QFETCH(QList<qint64>, times);
        QFETCH(QStringList, sentences);

        ChatImp chat(QStringLiteral("Me"));
        qint64 clock = kBase;
        chat.setClock([&clock] { return clock; });
        QSignalSpy textSpy(&chat, &ChatImp::text);
        QSignalSpy finishSpy(&chat, &ChatImp::finishText);
        QVERIFY(chat.startHandle());
        for (const Result &r : results) {
            clock = kBase + r.at;
            AsrResult result;
            result.text = r.text;
            result.finishText = r.finishText;
            result.isCorrectFinish = !r.finishText.isEmpty();
            QVERIFY(chat.messageHandle(asrData(&result)).isNull());
        }
        QStringList gotTexts;
        for (const QList<QVariant> &args : textSpy)
            gotTexts << args.at(0).toString();
        QCOMPARE(gotTexts, texts);

        const QVector<ChatInfo> list = chat.chatList();
        QCOMPARE(list.size(), times.size());
        QCOMPARE(finishSpy.size(), times.size());
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list.at(i).role, QStringLiteral("Me"));
            QCOMPARE(list.at(i).time, kBase + times.at(i));
            QCOMPARE(list.at(i).text, sentences.at(i));
            QVERIFY(list.at(i).tran.isEmpty());
            // finishText: the line's four members, compact, "tran" an empty string.
            const QByteArray json = finishSpy.at(i).at(0).toString().toUtf8();
            QVERIFY(!json.contains(' '));
            const QJsonObject object = QJsonDocument::fromJson(json).object();
            QCOMPARE(object.keys(), (QStringList{"role", "text", "time", "tran"}));
            QCOMPARE(object.value("time").toVariant().toLongLong(), kBase + times.at(i));
            QCOMPARE(object.value("text").toString(), sentences.at(i));
            QVERIFY(object.value("tran").isString());
            QCOMPARE(object.value("tran").toString(), QString());
        }
    }

    // A final result with an empty final text, and data of another node, make no line.
    void nothingToRecord()
    {
        ChatImp chat(QStringLiteral("Others"));
        QSignalSpy textSpy(&chat, &ChatImp::text);
        AsrResult result;
        result.text = QStringLiteral("x");
        result.isCorrectFinish = true;
        chat.messageHandle(asrData(&result));
        QByteArray pcm(4, '\0');
        auto device = QSharedPointer<WorkData>::create(nullptr);
        device->nodeType = NodeType_Device;
        device->payload = &pcm;
        chat.messageHandle(device);
        chat.messageHandle({});
        QCOMPARE(textSpy.size(), 1);
        QVERIFY(chat.chatList().isEmpty());
    }

    // start empties the list, stop keeps it; two nodes keep their own lines and turn times;
    // results after the stop are still added.
    void lifecycle()
    {
        qint64 clock = kBase;
        ChatImp me(QStringLiteral("Me"));
        ChatImp others(QStringLiteral("Others"));
        me.setClock([&clock] { return clock; });
        others.setClock([&clock] { return clock; });
        auto say = [](ChatImp &chat, const QString &text) {
            AsrResult result;
            result.text = result.finishText = text;
            result.isCorrectFinish = true;
            chat.messageHandle(asrData(&result));
        };
        me.startHandle();
        others.startHandle();
        say(me, "m1");
        clock += 20;
        say(others, "o1");
        clock += 5;
        say(me, "m2"); // 25 s after m1: a new turn
        say(others, "o2");
        QVERIFY(me.stopHandle());
        QVERIFY(!me.isRunning());
        say(me, "m3");
        QCOMPARE(me.chatList().size(), 3);
        QCOMPARE(me.chatList().at(1).time, kBase + 25);
        QCOMPARE(others.chatList().size(), 2);
        QCOMPARE(others.chatList().at(1).time, kBase + 20);
        QCOMPARE(others.chatList().at(0).role, QStringLiteral("Others"));
        me.startHandle();
        QVERIFY(me.chatList().isEmpty());
        QCOMPARE(others.chatList().size(), 2);
    }

    void levelsAndMetaTypes()
    {
        ChatImp chat(QStringLiteral("Me"));
        QSignalSpy spy(&chat, &ChatImp::recordingVol);
        static_cast<IRecordStatus &>(chat).recordingVolume(42);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 42);
        QVERIFY(QMetaType::type("ChatInfo") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QVector<ChatInfo>") != QMetaType::UnknownType);
        const QVariant list = QVariant::fromValue(QVector<ChatInfo>{ChatInfo{"Me", 1, "a", ""}});
        QVERIFY(list.canConvert<QVariantList>());
        QCOMPARE(list.value<QSequentialIterable>().size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestChatImp)
#include "tst_app_chatimp.moc"
