#include "TestMain.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"

#include <QJsonDocument>

#include <memory>

// The server's recording record and the user record.
class TestRecordValueObjects : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecordAsMapAndJson()
    {
        const AudioRecordVO record;
        const QVariantMap map = record.toVariantMap();
        const QStringList names{
            "id",         "userid",      "filepath",      "filename",       "location",    "channalname",
            "content",    "productname", "status",        "translatedText", "recordTime",  "duration",
            "createTime", "attr1",       "attr2",         "ossPath",        "recordTitle", "bucket",
            "title",      "attendees",   "createTimeStr", "durationStr"};
        // An empty date-time text is null and, as every null member that is not plain text,
        // left out of the map.
        QCOMPARE(map.size(), 21);
        QVERIFY(!map.contains(QStringLiteral("recordTime")));
        for (const QString &name : names) {
            if (name == QLatin1String("recordTime"))
                continue;
            QVERIFY2(map.contains(name), qPrintable(name));
            const QVariant value = map.value(name);
            if (name == QLatin1String("userid") || name == QLatin1String("createTime"))
                QCOMPARE(value.toLongLong(), 0);
            else
                QCOMPARE(value.toString(), QString());
        }
        // The text id hides the base's number.
        QCOMPARE(map.value(QStringLiteral("id")).userType(), int(QMetaType::QString));

        const QJsonObject json = QJsonDocument::fromJson(record.toJson(false)).object();
        // The record layer's rule: texts always written, the empty date-time text left out.
        QCOMPARE(json.size(), 22);
        QVERIFY(!json.contains(QStringLiteral("recordTime")));
        QCOMPARE(json.value(QStringLiteral("entityType")).toString(), QStringLiteral("Base"));
        QCOMPARE(json.value(QStringLiteral("title")), QJsonValue(QString()));
        QCOMPARE(json.value(QStringLiteral("createTime")), QJsonValue(0));
        QCOMPARE(json.value(QStringLiteral("userid")).type(), QJsonValue::Double);
        QCOMPARE(record.className(), QStringLiteral("Base"));
        QCOMPARE(record.metaClass()->className(), QStringLiteral("AudioRecordVO"));
        QCOMPARE(record.metaClass()->fields().size(), names.size());

        AudioRecordVO timed;
        timed.recordTime = QStringLiteral("2024-05-01 08:30:00");
        QCOMPARE(timed.toVariantMap().size(), 22);
    }

    void fieldsByName()
    {
        AudioRecordVO record;
        // Reading JSON matches keys exactly; one field by name in any letter case.
        record.fromJson(QJsonObject{{"ID", "x"}, {"filename", "a.wav"}, {"filepath", "/r/a.wav"}});
        QCOMPARE(record.id, QString());
        QCOMPARE(record.filename, QStringLiteral("a.wav"));
        QCOMPARE(record.filepath, QStringLiteral("/r/a.wav"));
        record.setText(QStringLiteral("ID"), QStringLiteral("42"));
        QCOMPARE(record.id, QStringLiteral("42"));
        QCOMPARE(record.BaseVO::id, 0);
        record.setText(QStringLiteral("USERID"), QStringLiteral("7"));
        QCOMPARE(record.userid, 7);
    }

    void recordTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("date and time") << "2024-05-01 08:30:00" << true;
        QTest::newRow("date") << "2024-05-01" << true;
        QTest::newRow("other order") << "01.05.2024" << false;
    }

    void recordTimeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const AudioRecordVO record;
        QCOMPARE(record.isValidText(QStringLiteral("recordTime"), text), valid);
    }

    void cloneIsIndependent()
    {
        AudioRecordVO record;
        record.title = QStringLiteral("one");
        std::unique_ptr<AudioRecordVO> copy(record.clone());
        copy->title = QStringLiteral("two");
        copy->setText(QStringLiteral("id"), QStringLiteral("9"));
        QCOMPARE(record.title, QStringLiteral("one"));
        QCOMPARE(record.id, QString());
        QCOMPARE(copy->toVariantMap().value(QStringLiteral("title")).toString(), QStringLiteral("two"));
    }

    void userRecord()
    {
        const UserVO user(QJsonObject{{"id", 12}, {"name", "Li"}, {"entityType", "Base"}});
        QCOMPARE(user.id, 12);
        QCOMPARE(user.name, QStringLiteral("Li"));
        QCOMPARE(user.phone, QString());
        QCOMPARE(user.className(), QStringLiteral("Base"));
        QCOMPARE(user.toVariantMap().keys(), (QStringList{"address", "id", "name", "phone"}));
    }
};

KELVARIN_TEST_MAIN(TestRecordValueObjects)
#include "tst_app_record_value_objects.moc"
