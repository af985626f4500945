#include "LogCapture.h"
#include "TestMain.h"
#include "orm/Reflection.h"
#include "orm/data/BaseVO.h"

#include <QJsonArray>

#include <cmath>
#include <limits>
#include <memory>

namespace {

class ReflectProbe : public BaseVO
{
    KELVARIN_RECORD(ReflectProbe)
public:
    int count = 0;
    qint64 big = 0;
    double ratio = 0;
    bool flag = false;
    QString label;
    QString day;
};

// DataCore is not at the start of this object.
struct Padding
{
    virtual ~Padding() = default;
    char bytes[40] = {};
};

class PaddedProbe : public Padding, public BaseVO
{
    KELVARIN_RECORD(PaddedProbe)
public:
    int level = 1;
    QString label;
};

const Meta_Field *field(const QString &name)
{
    return ReflectProbe::staticMetaClass().findField(name);
}

void preset(ReflectProbe &p)
{
    p.count = 5;
    p.big = -1;
    p.ratio = 9.5;
    p.flag = true;
    p.label = QStringLiteral("x");
    p.day = QStringLiteral("2000-01-01");
}

} // namespace

const MetaClass &ReflectProbe::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("ReflectProbe"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&ReflectProbe::count, "count");
        t.add(&ReflectProbe::big, "big");
        t.add(&ReflectProbe::ratio, "ratio");
        t.add(&ReflectProbe::flag, "flag");
        t.add(&ReflectProbe::label, "label");
        t.addDateTime(&ReflectProbe::day, "day");
    });
    return table;
}

const MetaClass &PaddedProbe::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("PaddedProbe"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&PaddedProbe::level, "level");
        t.add(&PaddedProbe::label, "label");
    });
    return table;
}

class TestReflection : public QObject
{
    Q_OBJECT
private slots:
    void findField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("warns");
        QTest::newRow("declared case") << "count" << true << false;
        QTest::newRow("upper case") << "COUNT" << true << false;
        QTest::newRow("mixed case") << "cOuNt" << true << false;
        QTest::newRow("inherited id") << "Id" << true << false;
        QTest::newRow("date-time") << "DAY" << true << false;
        QTest::newRow("empty name is silent") << "" << false << false;
        QTest::newRow("missing name warns") << "nothing" << false << true;
        QTest::newRow("action is silent") << "action" << false << false;
        QTest::newRow("Action in other case warns") << "Action" << false << true;
        QTest::newRow("prefix of a name") << "coun" << false << true;
    }
    void findField()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(bool, warns);
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        const Meta_Field *f = field(name);
        QCOMPARE(f != nullptr, found);
        if (f)
            QCOMPARE(f->name().toUpper(), name.toUpper());
        if (warns) {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().first().startsWith(QLatin1String("[WARN ")));
            QVERIFY2(
                log.lines().first().contains(QStringLiteral("获取绑定字段时无法找到字段: ") + name + " "),
                qPrintable(log.lines().first()));
        } else {
            QCOMPARE(log.lines(), QStringList());
        }
    }

    void tableOrderAndReplacement()
    {
        MetaClass table(QStringLiteral("T"));
        Meta_Field_int beta(&table, &ReflectProbe::count, QStringLiteral("beta"));
        Meta_Field_int alpha(&table, &ReflectProbe::count, QStringLiteral("Alpha"));
        Meta_Field_qint64 gamma(&table, &ReflectProbe::big, QStringLiteral("gamma"));
        Meta_Field_QString later(&table, &ReflectProbe::label, QStringLiteral("ALPHA"));
        QCOMPARE(table.className(), QStringLiteral("T"));
        QCOMPARE(table.fields().keys(), (QStringList{"ALPHA", "BETA", "GAMMA"}));
        QCOMPARE(table.findField(QStringLiteral("alpha")), &later);
        QCOMPARE(table.findField(QStringLiteral("alpha"))->name(), QStringLiteral("ALPHA"));
        QCOMPARE(table.findField(QStringLiteral("Gamma")), &gamma);
    }

    // Enough fields to grow the name index several times; every one found in any case.
    void manyFields()
    {
        MetaClass table(QStringLiteral("Many"));
        std::vector<std::unique_ptr<Meta_Field_int>> owned;
        for (int i = 0; i < 300; ++i)
            owned.push_back(std::make_unique<Meta_Field_int>(&table, &ReflectProbe::count,
                                                             QStringLiteral("field_%1_Name").arg(i)));
        Meta_Field_int umlaut(&table, &ReflectProbe::count, QString::fromUtf8("größe"));
        QCOMPARE(table.fields().size(), 301);
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("field_%1_Name").arg(i);
            QCOMPARE(table.lookup(name.toLower()), owned[i].get());
            QCOMPARE(table.lookup(name.toUpper()), owned[i].get());
        }
        QCOMPARE(table.lookup(QStringLiteral("field_300_name")), nullptr);
        QCOMPARE(table.lookup(QString::fromUtf8("GRÖSSE")), &umlaut);
        QCOMPARE(table.lookup(QString::fromUtf8("Größe")), &umlaut);
        QCOMPARE(table.lookup(QStringLiteral("GROSSE")), nullptr);
    }

    void setFromString_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("isNull");
        const int intNull = std::numeric_limits<int>::max();
        const qint64 int64Null = std::numeric_limits<qint64>::max();
        const double doubleNull = std::numeric_limits<double>::max();
        QTest::newRow("int empty is null") << "count"
                                           << "" << QVariant(intNull) << true;
        QTest::newRow("int letters") << "count"
                                     << "abc" << QVariant(0) << false;
        QTest::newRow("int digits then letters") << "count"
                                                 << "12abc" << QVariant(0) << false;
        QTest::newRow("int negative") << "count"
                                      << "-12" << QVariant(-12) << false;
        QTest::newRow("int too large") << "count"
                                       << "99999999999" << QVariant(0) << false;
        QTest::newRow("int64 above 32 bits") << "big"
                                             << "9000000000" << QVariant(qint64(9000000000LL)) << false;
        QTest::newRow("int64 empty is null") << "big"
                                             << "" << QVariant(int64Null) << true;
        QTest::newRow("int64 letters") << "big"
                                       << "x1" << QVariant(qint64(0)) << false;
        QTest::newRow("double empty is null") << "ratio"
                                              << "" << QVariant(doubleNull) << true;
        QTest::newRow("double") << "ratio"
                                << "1.5" << QVariant(1.5) << false;
        QTest::newRow("double letters") << "ratio"
                                        << "abc" << QVariant(0.0) << false;
        QTest::newRow("bool empty is true") << "flag"
                                            << "" << QVariant(true) << false;
        QTest::newRow("bool FALSE") << "flag"
                                    << "FALSE" << QVariant(false) << false;
        QTest::newRow("bool fAlSe") << "flag"
                                    << "fAlSe" << QVariant(false) << false;
        QTest::newRow("bool 0") << "flag"
                                << "0" << QVariant(false) << false;
        QTest::newRow("bool no") << "flag"
                                 << "no" << QVariant(true) << false;
        QTest::newRow("bool false with blank") << "flag"
                                               << "false " << QVariant(true) << false;
        QTest::newRow("text unchanged") << "label"
                                        << " a b " << QVariant(QStringLiteral(" a b ")) << false;
        QTest::newRow("text empty is null") << "label"
                                            << "" << QVariant(QString()) << true;
        QTest::newRow("date-time text unchanged")
            << "day"
            << "not a date" << QVariant(QStringLiteral("not a date")) << false;
    }
    void setFromString()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        QFETCH(bool, isNull);
        ReflectProbe p;
        preset(p);
        const Meta_Field *f = field(name);
        f->setFromString(&p, text);
        const QVariant v = f->toVariant(&p);
        QCOMPARE(v.userType(), expected.userType());
        QCOMPARE(v, expected);
        QCOMPARE(f->isNull(&p), isNull);
    }

    void setFromJsonValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("readable");
        QTest::newRow("int number") << "count" << QJsonValue(3) << QVariant(3) << true;
        QTest::newRow("int lowest") << "count" << QJsonValue(-2147483648.0) << QVariant(INT_MIN) << true;
        QTest::newRow("int fraction") << "count" << QJsonValue(2.5) << QVariant(0) << false;
        QTest::newRow("int string") << "count" << QJsonValue("7") << QVariant(0) << false;
        QTest::newRow("int null") << "count" << QJsonValue() << QVariant(0) << false;
        QTest::newRow("int huge") << "count" << QJsonValue(1e10) << QVariant(0) << false;
        QTest::newRow("int64 rounds up") << "big" << QJsonValue(2.6) << QVariant(qint64(3)) << true;
        QTest::newRow("int64 rounds negative") << "big" << QJsonValue(-2.6) << QVariant(qint64(-3)) << true;
        QTest::newRow("int64 above 32 bits")
            << "big" << QJsonValue(9000000000.0) << QVariant(qint64(9000000000LL)) << true;
        QTest::newRow("int64 string") << "big" << QJsonValue("7") << QVariant(qint64(0)) << false;
        QTest::newRow("int64 huge") << "big" << QJsonValue(1e300) << QVariant(qint64(0)) << false;
        QTest::newRow("int64 bool") << "big" << QJsonValue(true) << QVariant(qint64(0)) << false;
        QTest::newRow("double") << "ratio" << QJsonValue(1.25) << QVariant(1.25) << true;
        QTest::newRow("double string") << "ratio" << QJsonValue("1.25") << QVariant(0.0) << false;
        QTest::newRow("bool true") << "flag" << QJsonValue(false) << QVariant(false) << true;
        QTest::newRow("bool number") << "flag" << QJsonValue(1) << QVariant(false) << false;
        QTest::newRow("bool string") << "flag" << QJsonValue("true") << QVariant(false) << false;
        QTest::newRow("text") << "label" << QJsonValue("a") << QVariant(QStringLiteral("a")) << true;
        QTest::newRow("text number") << "label" << QJsonValue(5) << QVariant(QString()) << false;
        QTest::newRow("text array") << "label" << QJsonValue(QJsonArray{1, 2}) << QVariant(QString())
                                    << false;
        QTest::newRow("date-time text")
            << "day" << QJsonValue("2024-01-02") << QVariant(QStringLiteral("2024-01-02")) << true;
    }
    void setFromJsonValue()
    {
        QFETCH(QString, name);
        QFETCH(QJsonValue, json);
        QFETCH(QVariant, expected);
        QFETCH(bool, readable);
        ReflectProbe p;
        preset(p);
        const Meta_Field *f = field(name);
        QCOMPARE(f->canReadJsonValue(json), readable);
        f->setFromJsonValue(&p, json);
        const QVariant v = f->toVariant(&p);
        QCOMPARE(v.userType(), expected.userType());
        QCOMPARE(v, expected);
    }

    void setFromVariant()
    {
        ReflectProbe p;
        field("count")->setFromVariant(&p, QVariant(QStringLiteral("41")));
        field("big")->setFromVariant(&p, QVariant(QStringLiteral("9000000000")));
        field("ratio")->setFromVariant(&p, QVariant(QStringLiteral("x")));
        field("flag")->setFromVariant(&p, QVariant(1));
        field("label")->setFromVariant(&p, QVariant(12));
        QCOMPARE(p.count, 41);
        QCOMPARE(p.big, 9000000000LL);
        QCOMPARE(p.ratio, 0.0);
        QCOMPARE(p.flag, true);
        QCOMPARE(p.label, QStringLiteral("12"));
    }

    void isValidString_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("int negative") << "count"
                                      << "-12" << true;
        QTest::newRow("int leading zeros") << "count"
                                           << "007" << true;
        QTest::newRow("int fraction") << "count"
                                      << "1.5" << false;
        QTest::newRow("int plus") << "count"
                                  << "+3" << false;
        QTest::newRow("int empty") << "count"
                                   << "" << false;
        QTest::newRow("int blank before") << "count"
                                          << " 12" << false;
        QTest::newRow("int blank after") << "count"
                                         << "12 " << false;
        QTest::newRow("int64 long") << "big"
                                    << "-9000000000" << true;
        QTest::newRow("int64 fraction") << "big"
                                        << "1.0" << false;
        QTest::newRow("double") << "ratio"
                                << "1.5" << true;
        QTest::newRow("double negative") << "ratio"
                                         << "-0.25" << true;
        QTest::newRow("double whole") << "ratio"
                                      << "12" << true;
        QTest::newRow("double trailing point") << "ratio"
                                               << "1." << false;
        QTest::newRow("double leading point") << "ratio"
                                              << ".5" << false;
        QTest::newRow("double exponent") << "ratio"
                                         << "1e5" << false;
        QTest::newRow("bool 0") << "flag"
                                << "0" << true;
        QTest::newRow("bool 1") << "flag"
                                << "1" << true;
        QTest::newRow("bool TRUE") << "flag"
                                   << "TRUE" << true;
        QTest::newRow("bool False") << "flag"
                                    << "False" << true;
        QTest::newRow("bool yes") << "flag"
                                  << "yes" << false;
        QTest::newRow("bool empty") << "flag"
                                    << "" << false;
        QTest::newRow("text empty") << "label"
                                    << "" << true;
        QTest::newRow("date-time") << "day"
                                   << "2024-02-29 13:05:00" << true;
        QTest::newRow("date") << "day"
                              << "2024-02-29" << true;
        QTest::newRow("no such date") << "day"
                                      << "2023-02-29" << false;
        QTest::newRow("ISO date-time") << "day"
                                       << "2024-01-02T10:00:00" << false;
        QTest::newRow("date-time empty") << "day"
                                         << "" << false;
    }
    void isValidString()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(field(name)->isValidString(text), valid);
    }

    void isIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "192.168.0.1" << true;
        QTest::newRow("blanks around") << "  192.168.0.1 " << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        QTest::newRow("double zero group") << "00.1.2.3" << true;
        QTest::newRow("highest") << "255.255.255.255" << true;
        QTest::newRow("leading zero") << "192.168.0.01" << false;
        QTest::newRow("above 255") << "256.1.1.1" << false;
        QTest::newRow("three groups") << "1.2.3" << false;
        QTest::newRow("five groups") << "1.2.3.4.5" << false;
        QTest::newRow("empty group") << "1..2.3" << false;
        QTest::newRow("leading dot") << ".1.2.3.4" << false;
        QTest::newRow("trailing dot") << "1.2.3.4." << false;
        QTest::newRow("blank inside") << "1.2 .3.4" << false;
        QTest::newRow("tab around") << "\t1.2.3.4" << false;
        QTest::newRow("full-width digit") << QString::fromUtf8("１.2.3.4") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("99 characters") << QString(93, '0') + ".0.0.0" << true;
        QTest::newRow("100 characters") << QString(94, '0') + ".0.0.0" << false;
    }
    void isIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        ReflectProbe p;
        p.label = text;
        p.day = text;
        QCOMPARE(static_cast<const Meta_Field_QString *>(field("label"))->isIpAddress(&p), valid);
        QCOMPARE(static_cast<const Meta_Field_QString *>(field("day"))->isIpAddress(&p), valid);
    }

    void nullValues()
    {
        ReflectProbe p;
        const Meta_Field *ratio = field("ratio");
        p.ratio = std::nan("");
        QVERIFY(ratio->isNull(&p));
        p.ratio = std::numeric_limits<double>::infinity();
        QVERIFY(ratio->isNull(&p));
        p.ratio = std::numeric_limits<double>::max();
        QVERIFY(ratio->isNull(&p));
        p.ratio = -std::numeric_limits<double>::max();
        QVERIFY(!ratio->isNull(&p));
        p.flag = false;
        QVERIFY(!field("flag")->isNull(&p));
        p.count = Meta_Field_int::Null;
        QCOMPARE(field("count")->toVariant(&p), QVariant(2147483647));
        QVERIFY(field("count")->isNull(&p));
        p.big = Meta_Field_qint64::Null;
        QVERIFY(field("big")->isNull(&p));
        QCOMPARE(field("big")->toVariant(&p), QVariant(qint64(9223372036854775807LL)));
    }

    void typeCodesAndJson()
    {
        ReflectProbe p;
        p.big = (qint64(1) << 53) - 1;
        p.flag = true;
        QCOMPARE(field("count")->typeCode(), 0);
        QCOMPARE(field("big")->typeCode(), 0);
        QCOMPARE(field("ratio")->typeCode(), 1);
        QCOMPARE(field("flag")->typeCode(), 2);
        QCOMPARE(field("label")->typeCode(), 3);
        QCOMPARE(field("day")->typeCode(), 4);
        QCOMPARE(field("big")->toJsonValue(&p), QJsonValue(9007199254740991.0));
        QCOMPARE(field("flag")->toJsonValue(&p), QJsonValue(true));
        QCOMPARE(field("label")->toJsonValue(&p), QJsonValue(QString()));
    }

    // A record whose DataCore part does not start the object is read and written in place.
    void recordWithLeadingBase()
    {
        PaddedProbe p;
        QVERIFY(static_cast<void *>(static_cast<DataCore *>(&p)) != static_cast<void *>(&p));
        const MetaClass &table = PaddedProbe::staticMetaClass();
        table.findField(QStringLiteral("level"))->setFromString(&p, QStringLiteral("17"));
        table.findField(QStringLiteral("label"))->setFromString(&p, QStringLiteral("hello"));
        table.findField(QStringLiteral("id"))->setFromString(&p, QStringLiteral("99"));
        QCOMPARE(p.level, 17);
        QCOMPARE(p.label, QStringLiteral("hello"));
        QCOMPARE(p.id, 99);
        for (char b : p.bytes)
            QCOMPARE(int(b), 0);
        QCOMPARE(p.toJson(false),
                 QByteArray("{\"entityType\":\"Base\",\"id\":99,\"label\":\"hello\",\"level\":17}"));
    }
};

KELVARIN_TEST_MAIN(TestReflection)
#include "tst_app_reflection.moc"
