#include "LangHelper.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceEnums.h"
#include "device/DeviceTexts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

// Emits the device vocabulary from whatever thread it is called on.
class DeviceEnumsEmitter : public QObject
{
    Q_OBJECT
signals:
    void request(KelvarinActionType type, KelvarinFunctionFlags flags, NotifyType notify,
                 StatusCodeType code);
};

class DeviceEnumsReceiver : public QObject
{
    Q_OBJECT
public slots:
    void onRequest(KelvarinActionType type, KelvarinFunctionFlags flags, NotifyType notify,
                   StatusCodeType code)
    {
        received = {static_cast<int>(type), static_cast<int>(flags), static_cast<int>(notify),
                    static_cast<int>(code)};
        thread = QThread::currentThread();
    }

public:
    QList<int> received;
    QThread *thread = nullptr;
};

class TestDeviceEnums : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DeviceEnums::registerMetaTypes(); }

    void actionNames_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("no key 1000") << 1000 << int(KA_SubtitleRecord) << QString();
        QTest::newRow("air mouse") << 1000 << int(KA_AirMouse) << QStringLiteral("飞鼠");
        QTest::newRow("typing") << 1000 << int(KA_Typing) << QStringLiteral("语音打字");
        QTest::newRow("chat") << 1000 << int(KA_Chat) << QStringLiteral("对话");
        QTest::newRow("ai voice has none") << 1000 << int(KA_AiVoice) << QString();
        QTest::newRow("everything has none") << 1000 << int(KA_OpenEverything) << QString();
        QTest::newRow("mouse page") << 1000 << int(KA_MousePageFind) << QStringLiteral("鼠标跳转页面");
        QTest::newRow("get-word switch") << 1000 << int(KA_GetWordSwitch) << QString();
        QTest::newRow("overlay spotlight") << 0 << 0 << QStringLiteral("聚光灯");
        QTest::newRow("overlay digital light") << 0 << 2 << QStringLiteral("数码光");
        QTest::newRow("overlay air mouse") << 0 << -2 << QStringLiteral("飞鼠");
        QTest::newRow("overlay 4") << 0 << 4 << QString();
    }

    void actionNames()
    {
        QFETCH(int, group);
        QFETCH(int, value);
        QFETCH(QString, name);
        QCOMPARE(TUI::actionName(group, value), name);
    }

    void translations()
    {
        QCOMPARE(TUI::translation(QString()), QString());
        QCOMPARE(TUI::translation(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));

        Configurations::get()->setValue(
            QStringLiteral("/Setting/ManualLinks"),
            QStringLiteral("X9=https://a.example/x9?a=b;broken;=x; Y2 = https://a.example/y2 "));
        TUI::initTranslations();
        QCOMPARE(TUI::translation(QStringLiteral("KEY_PRODUCT_MOUSE")), QStringLiteral("鼠标"));
        QCOMPARE(TUI::translation(QStringLiteral("KEY_PRODUCT_KEYBOARD")), QStringLiteral("键盘"));
        QCOMPARE(TUI::translation(QStringLiteral("KEY_MANUAL_X9")),
                 QStringLiteral("https://a.example/x9?a=b"));
        QCOMPARE(TUI::translation(QStringLiteral("KEY_MANUAL_Y2")), QStringLiteral("https://a.example/y2"));
        QCOMPARE(TUI::translations().size(), 4);

        // A language change refreshes the texts; keys of earlier runs stay.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("en.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"mouse\": \"Mouse\", \"other\": \"Other\"}");
        file.close();
        LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
        Configurations::get()->setValue(QStringLiteral("/Setting/ManualLinks"), QString());
        TUI::initTranslations();
        QCOMPARE(TUI::translation(QStringLiteral("KEY_PRODUCT_MOUSE")), QStringLiteral("Mouse"));
        QCOMPARE(TUI::translation(QStringLiteral("KEY_MANUAL_X9")),
                 QStringLiteral("https://a.example/x9?a=b"));
        QCOMPARE(TUI::translation(QStringLiteral("other")), QStringLiteral("Other"));
    }

    void flagsText_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringLiteral("KF_None");
        QTest::newRow("pointer record with volume window")
            << 0x91 << QStringLiteral("KF_Start|KF_RecordOption|KF_VolumeUi");
        QTest::newRow("with recognised text")
            << 0xB1 << QStringLiteral("KF_Start|KF_RecordOption|KF_IdentifyText|KF_VolumeUi");
        QTest::newRow("message") << 0x10000 << QStringLiteral("KF_ShowMessage");
        QTest::newRow("unnamed bit") << 0x202 << QStringLiteral("KF_Stop|0x200");
    }

    void flagsText()
    {
        QFETCH(int, flags);
        QFETCH(QString, text);
        QCOMPARE(DeviceEnums::flagsText(KelvarinFunctionFlags(flags)), text);
    }

    void registeredForQueuedSignals()
    {
        QCOMPARE(QMetaType::type("Kelvarin_Action_Type"), qMetaTypeId<KelvarinActionType>());
        QCOMPARE(QMetaType::type("Kelvarin_Function_Flags"), qMetaTypeId<KelvarinFunctionFlags>());
        QCOMPARE(QMetaType::type("NotifyType"), qMetaTypeId<NotifyType>());
        QCOMPARE(QMetaType::type("StatusCodeType"), qMetaTypeId<StatusCodeType>());

        DeviceEnumsEmitter emitter;
        DeviceEnumsReceiver receiver;
        connect(&emitter, &DeviceEnumsEmitter::request, &receiver, &DeviceEnumsReceiver::onRequest,
                Qt::QueuedConnection);
        QThread *thread = QThread::create([&emitter] {
            emit emitter.request(KA_SdkVoice, KF_Start | KF_SubtitleUi, NT_ProductModel, SC_MultiCode);
        });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        QTRY_COMPARE(receiver.received, (QList<int>{10001, 0x41, 2, 0}));
        QCOMPARE(receiver.thread, QThread::currentThread());

        QVariant flags = QVariant::fromValue(KelvarinFunctionFlags(KF_Stop));
        QCOMPARE(flags.value<KelvarinFunctionFlags>(), KelvarinFunctionFlags(KF_Stop));
    }
};

KELVARIN_TEST_MAIN(TestDeviceEnums)
#include "tst_app_device_enums.moc"
