#include "LogCapture.h"
#include "TestMain.h"
#include "orm/data/BaseVO.h"

#include <QJsonDocument>

#include <limits>
#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<DataCore>)

namespace {

// Shaped like the hot-word list record: an id, a percent-encoded text and int.
class WordProbeVO : public BaseVO
{
    KELVARIN_RECORD(WordProbeVO)
public:
    QString hotword;
    int index = Meta_Field_int::Null;
};

// A value record with a "name" field and every member type, with defaults that are not 0.
class NamedProbeVO : public BaseVO
{
    KELVARIN_RECORD(NamedProbeVO)
public:
    QString name;
    int level = 7;
    qint64 stamp = 42;
    double ratio = 0.5;
    bool on = true;
    QString color = QStringLiteral("#FFFFFF");
    QString day = QStringLiteral("2024-01-01");
    int code = 4; // percent-encoded
};

// Shaped like a settings class: no id, no "name", class name "DataCore".
class SettingProbe : public NotifyData
{
    KELVARIN_RECORD(SettingProbe)
public:
    int asr_action = -1;
    QString asr_language = QStringLiteral("auto");
};

struct Call
{
    QString name;
    QVariant oldValue;
    QVariant newValue;
};

NotifyData::Listener recorder(QList<Call> *calls)
{
    return [calls](const QString &n, const QVariant &o, const QVariant &v) { calls->append({n, o, v}); };
}

WordProbeVO sampleWord()
{
    WordProbeVO w;
    w.id = 5;
    w.hotword = QStringLiteral("a b");
    w.index = 3;
    return w;
}

} // namespace

const MetaClass &WordProbeVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("WordProbeVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&WordProbeVO::hotword, "hotword", Meta_Field::PercentEncoded);
        t.add(&WordProbeVO::index, "index", Meta_Field::PercentEncoded);
    });
    return table;
}

const MetaClass &NamedProbeVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("NamedProbeVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&NamedProbeVO::name, "name");
        t.add(&NamedProbeVO::level, "level");
        t.add(&NamedProbeVO::stamp, "stamp");
        t.add(&NamedProbeVO::ratio, "ratio");
        t.add(&NamedProbeVO::on, "on");
        t.add(&NamedProbeVO::color, "color");
        t.addDateTime(&NamedProbeVO::day, "day");
        t.add(&NamedProbeVO::code, "code", Meta_Field::PercentEncoded);
    });
    return table;
}

const MetaClass &SettingProbe::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("SettingProbe"), [](MetaClass &t) {
        t.add(&SettingProbe::asr_action, "asr_action");
        t.add(&SettingProbe::asr_language, "asr_language");
    });
    return table;
}

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void toJson_data()
    {
        QTest::addColumn<std::shared_ptr<DataCore>>("record");
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("hot word encoded")
            << std::shared_ptr<DataCore>(sampleWord().clone()) << true
            << QByteArray("{\"entityType\":\"Base\",\"hotword\":\"a%20b\",\"id\":5,"
                          "\"index\":\"3\"}");
        QTest::newRow("hot word plain") << std::shared_ptr<DataCore>(sampleWord().clone()) << false
                                        << QByteArray("{\"entityType\":\"Base\",\"hotword\":\"a b\",\"id\":5,"
                                                      "\"index\":3}");
        auto word = std::make_shared<WordProbeVO>();
        word->hotword = QString::fromUtf8("中文 é/~-._!");
        QTest::newRow("encoding keeps only unreserved characters")
            << std::shared_ptr<DataCore>(word) << true
            << QByteArray("{\"entityType\":\"Base\",\"hotword\":\"%E4%B8%AD%E6%96%87%20%C3%A9%2F~-._%21\","
                          "\"id\":0}");
        QTest::newRow("base record with id 0") << std::shared_ptr<DataCore>(std::make_shared<BaseVO>())
                                               << true << QByteArray("{\"entityType\":\"Base\",\"id\":0}");
        auto unsetId = std::make_shared<BaseVO>();
        unsetId->id = Meta_Field_qint64::Null;
        QTest::newRow("base record with unset id")
            << std::shared_ptr<DataCore>(unsetId) << false << QByteArray("{\"entityType\":\"Base\"}");
        auto named = std::make_shared<NamedProbeVO>();
        named->id = 9000000000LL;
        named->level = Meta_Field_int::Null;
        named->stamp = Meta_Field_qint64::Null;
        named->ratio = std::numeric_limits<double>::max();
        named->on = false;
        named->color.clear();
        named->day.clear();
        named->code = 12;
        QTest::newRow("unset numbers and empty date left out, texts kept")
            << std::shared_ptr<DataCore>(named) << true
            << QByteArray(
                   "{\"code\":\"12\",\"color\":\"\",\"entityType\":\"Base\",\"id\":9000000000,\"name\":\"\","
                   "\"on\":false}");
        auto setting = std::make_shared<SettingProbe>();
        QTest::newRow("settings record") << std::shared_ptr<DataCore>(setting) << false
                                         << QByteArray("{\"asr_action\":-1,\"asr_language\":\"auto\","
                                                       "\"entityType\":\"DataCore\"}");
    }
    void toJson()
    {
        QFETCH(std::shared_ptr<DataCore>, record);
        QFETCH(bool, encode);
        QFETCH(QByteArray, expected);
        QCOMPARE(record->toJson(encode), expected);
    }

    void encodedRoundTrip()
    {
        WordProbeVO w;
        w.id = 77;
        w.hotword = QString::fromUtf8("50% off, 中文 \"quoted\" + more");
        w.index = -4;
        WordProbeVO back;
        back.fromJsonBytes(w.toJson(true));
        QCOMPARE(back.id, 77);
        QCOMPARE(back.hotword, w.hotword);
        QCOMPARE(back.index, -4);
        QCOMPARE(back.state(), int(DataCore::Loaded));
    }

    // A percent-encoded member is read from a JSON string only.
    void encodedMemberNeedsString_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("hotword");
        QTest::newRow("number stays unset") << QByteArray("{\"index\":3}") << Meta_Field_int::Null << "keep";
        QTest::newRow("string") << QByteArray("{\"index\":\"3\"}") << 3 << "keep";
        QTest::newRow("empty string is unset")
            << QByteArray("{\"index\":\"\"}") << Meta_Field_int::Null << "keep";
        QTest::newRow("decoded text")
            << QByteArray("{\"hotword\":\"a%20b%2B\"}") << Meta_Field_int::Null << "a b+";
        QTest::newRow("plain text") << QByteArray("{\"hotword\":\"a b\"}") << Meta_Field_int::Null << "a b";
        QTest::newRow("letters for a number")
            << QByteArray("{\"index\":\"abc\"}") << Meta_Field_int::Null << "keep";
        QTest::newRow("escaped percent")
            << QByteArray("{\"hotword\":\"100%25\"}") << Meta_Field_int::Null << "100%";
        QTest::newRow("number for text") << QByteArray("{\"hotword\":5}") << Meta_Field_int::Null << "keep";
    }
    void encodedMemberNeedsString()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, index);
        QFETCH(QString, hotword);
        WordProbeVO w;
        w.hotword = QStringLiteral("keep");
        w.fromJsonBytes(json);
        QCOMPARE(w.index, index);
        QCOMPARE(w.hotword, hotword);
    }

    void fromJsonState()
    {
        NamedProbeVO r;
        r.fromJson(QJsonObject());
        QCOMPARE(r.state(), int(DataCore::Built));
        r.setModified(true);
        r.fromJson(QJsonObject());
        QCOMPARE(r.state(), int(DataCore::Modified));

        NamedProbeVO fresh;
        const QByteArray before = fresh.toJson(false);
        fresh.fromJsonBytes("{\"unrelated\":1,\"entityType\":\"Other\",\"NAME\":\"wrong case\"}");
        QCOMPARE(fresh.state(), int(DataCore::Loaded));
        QCOMPARE(fresh.toJson(false), before);

        // Exact-case names only, values through the typed rules, listeners bypassed.
        QList<Call> calls;
        fresh.addListener(recorder(&calls));
        fresh.fromJsonBytes("{\"name\":\"n\",\"stamp\":2.6,\"level\":-3,\"ratio\":1e300,\"on\":false,"
                            "\"day\":\"2024-05-06 07:08:09\",\"code\":\"15\"}");
        QCOMPARE(fresh.name, QStringLiteral("n"));
        QCOMPARE(fresh.stamp, 3);
        QCOMPARE(fresh.level, -3);
        QCOMPARE(fresh.ratio, 1e300);
        QCOMPARE(fresh.on, false);
        QCOMPARE(fresh.day, QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(fresh.code, 15);
        QVERIFY(calls.isEmpty());
    }

    void fromJsonBytesShapes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::newRow("object") << QByteArray("{\"name\":\"a\"}") << "a" << int(DataCore::Loaded);
        QTest::newRow("array takes first")
            << QByteArray("[{\"name\":\"a\"},{\"name\":\"b\"}]") << "a" << int(DataCore::Loaded);
        QTest::newRow("empty array") << QByteArray("[]") << "keep" << int(DataCore::Built);
        QTest::newRow("array of scalars") << QByteArray("[1,2]") << "keep" << int(DataCore::Built);
        QTest::newRow("not JSON") << QByteArray("{\"name\":") << "keep" << int(DataCore::Built);
        QTest::newRow("empty bytes") << QByteArray() << "keep" << int(DataCore::Built);
        QTest::newRow("number too large for a double")
            << QByteArray("{\"name\":\"a\",\"level\":1e400}") << "keep" << int(DataCore::Built);
        QTest::newRow("deep nesting")
            << QByteArray(5000, '[') + QByteArray(5000, ']') << "keep" << int(DataCore::Built);
    }
    void fromJsonBytesShapes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, state);
        NamedProbeVO r;
        r.name = QStringLiteral("keep");
        r.fromJsonBytes(bytes);
        QCOMPARE(r.name, name);
        QCOMPARE(r.state(), state);
    }

    // Members of the wrong type, out of range or nested keep their values; the rest is read.
    void badMembersKeepValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ignored");
        QTest::newRow("wrong types")
            << QByteArray(
                   "{\"name\":5,\"level\":\"3\",\"stamp\":\"9\",\"ratio\":\"0.1\",\"on\":1,\"color\":false,"
                   "\"day\":20240101,\"code\":4.5,\"id\":\"8\"}")
            << QStringList{"name", "level", "stamp", "ratio", "on", "color", "day", "code", "id"};
        QTest::newRow("nulls") << QByteArray("{\"name\":null,\"level\":null,\"on\":null,\"code\":null}")
                               << QStringList{"name", "level", "on", "code"};
        QTest::newRow("nested junk")
            << QByteArray(
                   "{\"name\":{\"a\":[1,{\"b\":2}]},\"level\":[7],\"on\":{},\"code\":[\"3\"],\"id\":[[5]]}")
            << QStringList{"name", "level", "on", "code", "id"};
        QTest::newRow("huge numbers")
            << QByteArray("{\"level\":1e10,\"stamp\":1e300,\"id\":-9.3e18,\"code\":\"99999999999\"}")
            << QStringList{"level", "stamp", "id", "code"};
        QTest::newRow("fraction into int") << QByteArray("{\"level\":2.5}") << QStringList{"level"};
    }
    void badMembersKeepValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ignored);
        NamedProbeVO defaults;
        defaults.id = 3;
        defaults.name = QStringLiteral("n");
        std::unique_ptr<NamedProbeVO> r(defaults.clone());
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        r->fromJsonBytes(json);
        QCOMPARE(r->toJson(false), defaults.toJson(false));
        QCOMPARE(r->state(), int(DataCore::Loaded));
        for (const QString &name : ignored)
            QCOMPARE(
                log.linesWith(QStringLiteral("Ignored unreadable JSON member Base.") + name + " ").size(), 1);
    }

    void toVariantMap()
    {
        NamedProbeVO r;
        r.level = Meta_Field_int::Null;
        r.day.clear();
        QVariantMap expected{{"name", QString()}, {"stamp", qint64(42)}, {"ratio", 0.5},
                             {"on", true},        {"color", "#FFFFFF"},  {"code", 4}};
        QCOMPARE(r.toVariantMap(), expected);
        r.id = -1;
        QVERIFY(!r.toVariantMap().contains("id"));
        r.id = 1;
        QCOMPARE(r.toVariantMap().value("id"), QVariant(qint64(1)));
        // An id whose low 32 bits read as 0 is still an id.
        r.id = 4294967296LL;
        QCOMPARE(r.toVariantMap().value("id"), QVariant(qint64(4294967296LL)));
        r.id = 1600000000000000000LL;
        QCOMPARE(r.toVariantMap().value("id"), QVariant(qint64(1600000000000000000LL)));
    }

    void settersAndState()
    {
        NamedProbeVO r;
        r.setValue(QStringLiteral("level"), 7);
        QCOMPARE(r.state(), int(DataCore::Built));
        r.setText(QStringLiteral("LEVEL"), QStringLiteral("7")); // variant equality converts text and numbers
        QCOMPARE(r.state(), int(DataCore::Built));
        r.setText(QStringLiteral("Level"), QStringLiteral("8"));
        QCOMPARE(r.level, 8);
        QCOMPARE(r.state(), int(DataCore::Modified));
        r.setModified(false);
        QCOMPARE(r.state(), int(DataCore::Loaded));
        r.setValue(QStringLiteral("stamp"), QVariant(QStringLiteral("9000000000")));
        QCOMPARE(r.stamp, 9000000000LL);
        r.setText(QStringLiteral("ratio"), QString());
        QCOMPARE(r.value(QStringLiteral("ratio")), QVariant());
        QVariant out(5);
        QVERIFY(!r.getValue(QStringLiteral("ratio"), out));
        QCOMPARE(out, QVariant(5));
        QVERIFY(r.getValue(QStringLiteral("stamp"), out));
        QCOMPARE(out, QVariant(qint64(9000000000LL)));

        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        r.setValue(QStringLiteral("missing"), 1);
        QVERIFY(!log.linesWith(QStringLiteral("获取绑定字段时无法找到字段: missing")).isEmpty());
        QVERIFY(r.hasField(QStringLiteral("COLOR")));
        QVERIFY(!r.hasField(QStringLiteral("colour")));
        QVERIFY(r.isValidText(QStringLiteral("level"), QStringLiteral("-3")));
        QVERIFY(!r.isValidText(QStringLiteral("level"), QStringLiteral("3.5")));
        QVERIFY(!r.isValidText(QStringLiteral("colour"), QStringLiteral("x")));
    }

    void applyValues()
    {
        NamedProbeVO r;
        const QByteArray before = r.toJson(false);
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        QCOMPARE(r.applyValues({{"zeta", 1}, {"alpha", "x"}}),
                 QStringLiteral("Field does not exist: alpha , Field does not exist: zeta"));
        QCOMPARE(r.toJson(false), before);
        QCOMPARE(r.state(), int(DataCore::Built));
        QCOMPARE(log.linesWith(QStringLiteral("[ERROR")).size(), 2);
        QVERIFY(log.linesWith(QStringLiteral("[ERROR"))
                    .first()
                    .contains(QStringLiteral("Field does not exist: alpha")));

        QList<Call> calls;
        r.addListener(recorder(&calls));
        log.clear();
        QCOMPARE(r.applyValues({{"LEVEL", 9}, {"bogus", 0}, {"name", "n"}}),
                 QStringLiteral("Field does not exist: bogus"));
        QCOMPARE(r.level, 9);
        QCOMPARE(r.name, QStringLiteral("n"));
        QCOMPARE(r.state(), int(DataCore::Modified));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].name, QStringLiteral("LEVEL"));
        QCOMPARE(log.linesWith(QStringLiteral("Field : name change to")).size(), 1);
        QCOMPARE(r.applyValues({}), QString());
    }

    void listeners()
    {
        NamedProbeVO r;
        QList<Call> calls;
        r.addListener(recorder(&calls));

        r.setValue(QStringLiteral("level"), 8);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, QStringLiteral("level"));
        QCOMPARE(calls[0].oldValue, QVariant(7));
        QCOMPARE(calls[0].newValue, QVariant(8));

        r.setValue(QStringLiteral("level"), 8);
        r.setText(QStringLiteral("level"), QStringLiteral("8"));
        r.setText(QStringLiteral("name"), QString()); // empty text member: old value invalid, new ""
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].oldValue, QVariant());

        // Unknown name: every listener is told, nothing changes.
        calls.clear();
        const QByteArray before = r.toJson(false);
        r.setText(QStringLiteral("missing"), QStringLiteral("v"));
        QCOMPARE(calls.size(), 1);
        QVERIFY(!calls[0].oldValue.isValid());
        QCOMPARE(calls[0].newValue, QVariant(QStringLiteral("v")));
        QCOMPARE(r.toJson(false), before);

        // A listener added during a call is reached from the next call on, in order.
        calls.clear();
        QStringList order;
        r.addListener([&](const QString &, const QVariant &, const QVariant &) {
            order << QStringLiteral("second");
            r.addListener([&](const QString &, const QVariant &, const QVariant &) {
                order << QStringLiteral("late");
            });
        });
        r.setValue(QStringLiteral("on"), false);
        QCOMPARE(order, QStringList{"second"});
        QCOMPARE(calls.size(), 1);
        r.setValue(QStringLiteral("on"), true);
        QCOMPARE(order, (QStringList{"second", "second", "late"}));
    }

    void cloneAndCopy()
    {
        NamedProbeVO r;
        r.id = 12;
        r.name = QStringLiteral("n");
        r.stamp = 9000000000LL;
        r.setModified(true);
        QList<Call> calls;
        r.addListener(recorder(&calls));
        r.addListener(recorder(&calls));

        std::unique_ptr<NamedProbeVO> copy(r.clone());
        QCOMPARE(copy->toJson(false), r.toJson(false));
        QCOMPARE(copy->state(), int(DataCore::Built));
        copy->setValue(QStringLiteral("level"), 1);
        QVERIFY(calls.isEmpty());
        r.setValue(QStringLiteral("level"), 1);
        QCOMPARE(calls.size(), 2);

        // Through the base class: the clone is of the record's own class.
        const DataCore *base = &r;
        std::unique_ptr<DataCore> viaBase(base->clone());
        QCOMPARE(viaBase->metaClass(), &NamedProbeVO::staticMetaClass());

        BaseVO b;
        b.id = 4;
        std::unique_ptr<BaseVO> bc(b.clone());
        QCOMPARE(bc->id, 4);
        QCOMPARE(bc->metaClass()->className(), QStringLiteral("BaseVO"));
        QCOMPARE(bc->metaClass()->fields().size(), 1);
    }

    void equality()
    {
        NamedProbeVO a, b;
        a.name = QStringLiteral("x");
        b.name = QStringLiteral("x");
        b.level = 99;
        QVERIFY(a.equals(&b));
        b.name = QStringLiteral("y");
        QVERIFY(!a.equals(&b));
        b.name.clear();
        QVERIFY(!a.equals(&b));
        a.name.clear();
        QVERIFY(a.equals(&b));
        QVERIFY(a.fieldEquals(QStringLiteral("ratio"), &b));
        b.ratio = 0.25;
        QVERIFY(!a.fieldEquals(QStringLiteral("ratio"), &b));

        // No "name" field: equal whenever the class names agree, whatever the class.
        WordProbeVO w1 = sampleWord();
        WordProbeVO w2;
        BaseVO plain;
        {
            KelvarinTest::LogCapture log(QsLogging::WarnLevel);
            QVERIFY(w1.equals(&w2));
            QCOMPARE(log.linesWith(QStringLiteral("获取绑定字段时无法找到字段: name")).size(), 2);
        }
        QVERIFY(w1.equals(&plain));
        QVERIFY(a.equals(&a));
        SettingProbe s1, s2;
        s2.asr_action = 3;
        QVERIFY(s1.equals(&s2));
        QVERIFY(!s1.equals(&w1));
        QVERIFY(!s1.equals(nullptr));
        QCOMPARE(s1.className(), QStringLiteral("DataCore"));
    }
};

KELVARIN_TEST_MAIN(TestRecords)
#include "tst_app_records.moc"
