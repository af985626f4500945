#include "LogCapture.h"
#include "TestMain.h"
#include "config/DeviceConfigHelper.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "config/PodMouseSetting.h"
#include "device/IDeviceLogic.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// A device logic that makes mouse settings with its own choice of typing mode.
class MouseLogic : public IDeviceLogic
{
public:
    BaseSetting *createSetting() override
    {
        auto *setting = new MouseSetting();
        setting->asr_typingOutputMode = 1;
        return setting;
    }
};

QStringList s_events;
void recordEvent(const QString &text, QsLogging::Level level)
{
    if (level == QsLogging::ErrorLevel)
        s_events << text;
}

const QString kKey = QStringLiteral("4660-22136-AI Mouse-Maker");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

class TestDeviceConfigHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LogStat::instance()->setSink(&recordEvent); }
    void init();
    void cleanup();

    void newDeviceGetsItsLogicsObjectAndNoFile();
    void changesAreSavedOncePerRealChange();
    void reconnectGetsTheSameObject();
    void loadChoosesClassByKindWord();
    void loadUsesTheKeyMember();
    void unknownKindIsSkippedAndKept_data();
    void unknownKindIsSkippedAndKept();
    void corruptFileIsKeptAside_data();
    void corruptFileIsKeptAside();
    void noObjectAndNoLogicGivesNull();
    void fileNamesStayInTheFolder_data();
    void fileNamesStayInTheFolder();
    void writeFailuresAreReported();
    void saveAllWritesEveryObject();
    void concurrentChangesLeaveTheLastState();

private:
    QString path(const QString &key) const
    {
        return m_dir->path() + "/setting/" + DeviceConfigHelper::fileNameFor(key);
    }
    QString folder() const { return m_dir->path() + "/setting/"; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DeviceConfigHelper> m_store;
    MouseLogic m_logic;
};

void TestDeviceConfigHelper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(folder()));
    m_store = std::make_unique<DeviceConfigHelper>(folder());
}

void TestDeviceConfigHelper::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void TestDeviceConfigHelper::newDeviceGetsItsLogicsObjectAndNoFile()
{
    m_store->loadAllDeviceSettings();
    QVERIFY(m_store->settings().isEmpty());
    BaseSetting *setting = m_store->initDeviceSetting(kKey, &m_logic);
    QVERIFY(dynamic_cast<MouseSetting *>(setting));
    QCOMPARE(setting->key, kKey);
    QCOMPARE(setting->asr_typingOutputMode, 1);
    QCOMPARE(m_store->settings().value(kKey), setting);
    QVERIFY(QDir(folder()).isEmpty());
}

void TestDeviceConfigHelper::changesAreSavedOncePerRealChange()
{
    BaseSetting *setting = m_store->initDeviceSetting(kKey, &m_logic);
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    setting->setValue(QStringLiteral("asr_enablePtt"), false);
    QCOMPARE(readJson(path(kKey)).value("asr_enablePtt"), QJsonValue(false));
    QCOMPARE(readJson(path(kKey)).value("entityType"), QJsonValue("DataCore"));
    QCOMPARE(readJson(path(kKey)).value("key"), QJsonValue(kKey));
    QCOMPARE(
        log.linesWith(QStringLiteral("Save Setting Change:  key=") + kKey + " asr_enablePtt false").size(),
        1);

    // The same value again writes nothing.
    QVERIFY(QFile::remove(path(kKey)));
    setting->setValue(QStringLiteral("asr_enablePtt"), false);
    setting->setText(QStringLiteral("asr_enablePtt"), QStringLiteral("false"));
    QVERIFY(!QFile::exists(path(kKey)));
    QCOMPARE(log.linesWith(QStringLiteral("Save Setting Change")).size(), 1);

    // A change of several members writes the file once per changed member.
    setting->applyValues({{"translation_fontSize", 12}, {"asr_enableWpgs", true}, {"slider_value", 3}});
    QCOMPARE(log.linesWith(QStringLiteral("Save Setting Change")).size(), 3);
    const QJsonObject json = readJson(path(kKey));
    QCOMPARE(json.value("translation_fontSize").toInt(), 12);
    QCOMPARE(json.value("slider_value").toInt(), 3);

    // The file reads back as the same object.
    DeviceConfigHelper reread(folder());
    reread.loadAllDeviceSettings();
    BaseSetting *loaded = reread.settings().value(kKey);
    QVERIFY(dynamic_cast<MouseSetting *>(loaded));
    QCOMPARE(loaded->toJson(true), setting->toJson(true));
}

void TestDeviceConfigHelper::reconnectGetsTheSameObject()
{
    BaseSetting *first = m_store->initDeviceSetting(kKey, &m_logic);
    first->setValue(QStringLiteral("getword_enable"), true);
    KelvarinTest::LogCapture log(QsLogging::DebugLevel);
    BaseSetting *again = m_store->initDeviceSetting(kKey, &m_logic);
    QCOMPARE(again, first);
    QCOMPARE(again->getword_enable, true);
    // One save listener per object: a change is still written once.
    again->setValue(QStringLiteral("getword_enable"), false);
    QCOMPARE(log.linesWith(QStringLiteral("Save Setting Change")).size(), 1);
}

void TestDeviceConfigHelper::loadChoosesClassByKindWord()
{
    writeFile(folder() + "k.json", "{\"key\":\"k\",\"deviceName\":\"keyboard\",\"m2keyBoard_url\":\"https://"
                                   "two.example/\",\"navPageUrl\":\"x\"}");
    writeFile(folder() + "p",
              "{\"key\":\"p\",\"deviceName\":\"podmouse\",\"m_category\":7,\"subtitle_ui_fontSize\":40}");
    writeFile(folder() + ".hidden.json", "{\"key\":\"h\",\"deviceName\":\"mouse\"}");
    QVERIFY(QDir().mkpath(folder() + "sub.json"));
    m_store->loadAllDeviceSettings();

    const QMap<QString, BaseSetting *> all = m_store->settings();
    QCOMPARE(all.keys(), (QStringList{"k", "p"}));
    auto *keyboard = dynamic_cast<KeyboardSetting *>(all.value("k"));
    QVERIFY(keyboard);
    QCOMPARE(keyboard->m2keyBoard_url, QStringLiteral("https://two.example/"));
    QCOMPARE(*keyboard->mKeyRefs.url[1], QStringLiteral("https://two.example/"));
    QCOMPARE(keyboard->navPageUrl, QString());
    auto *pod = dynamic_cast<PodMouseSetting *>(all.value("p"));
    QVERIFY(pod);
    QCOMPARE(pod->m_category, 7);
    QCOMPARE(pod->subtitle_ui_fontSize, 24);
    QCOMPARE(pod->mKey_functions, QStringLiteral("-1,4"));
    // Loading tells no listener and leaves the files alone.
    QCOMPARE(m_store->initDeviceSetting("p", nullptr), pod);
}

void TestDeviceConfigHelper::loadUsesTheKeyMember()
{
    writeFile(folder() + "old-key.json",
              "{\"key\":\"new-key\",\"deviceName\":\"mouse\",\"custom_key\":\"[1,2,3,4,5,6]\"}");
    m_store->loadAllDeviceSettings();
    BaseSetting *setting = m_store->initDeviceSetting("new-key", nullptr);
    QVERIFY(dynamic_cast<MouseSetting *>(setting));
    QCOMPARE(setting->value("custom_key").toString(), QStringLiteral("[1,2,3,4,5,6]"));
    setting->setValue("isWin11", true);
    QVERIFY(QFile::exists(folder() + "old-key.json"));
    QCOMPARE(readJson(folder() + "new-key.json").value("isWin11"), QJsonValue(true));

    // Both files now carry the key; the next start takes the one saving writes, whatever the
    // folder listing's order.
    DeviceConfigHelper next(folder());
    next.loadAllDeviceSettings();
    QCOMPARE(next.settings().keys(), QStringList{"new-key"});
    QCOMPARE(next.settings().value("new-key")->isWin11, true);
}

void TestDeviceConfigHelper::unknownKindIsSkippedAndKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::newRow("capital") << QByteArray("{\"key\":\"a\",\"deviceName\":\"Mouse\"}") << "Mouse";
    QTest::newRow("future kind") << QByteArray("{\"key\":\"a\",\"deviceName\":\"pen\"}") << "pen";
    QTest::newRow("no kind") << QByteArray("{\"key\":\"a\"}") << "unknown";
    QTest::newRow("base kind") << QByteArray("{\"key\":\"a\",\"deviceName\":\"unknown\"}") << "unknown";
}

void TestDeviceConfigHelper::unknownKindIsSkippedAndKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    writeFile(folder() + "a.json", content);
    KelvarinTest::LogCapture log(QsLogging::WarnLevel);
    m_store->loadAllDeviceSettings();
    QVERIFY(m_store->settings().isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("setting创建失败: 可能是没有找到对应的设备类型: ") + kind).size(),
             1);
    QCOMPARE(readFile(folder() + "a.json"), content);
}

void TestDeviceConfigHelper::corruptFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray("{\"key\":\"4660-22136-AI Mouse-Maker\",\"deviceName\":\"mou");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[{\"key\":\"x\",\"deviceName\":\"mouse\"}]");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
}

void TestDeviceConfigHelper::corruptFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    const QString original = path(kKey);
    writeFile(original, content);
    {
        KelvarinTest::LogCapture log(QsLogging::WarnLevel);
        m_store->loadAllDeviceSettings();
        QCOMPARE(log.linesWith(QStringLiteral("kept aside as")).size(), 1);
        QCOMPARE(
            log.linesWith(QStringLiteral("setting创建失败: 可能是没有找到对应的设备类型: unknown")).size(),
            1);
    }
    QVERIFY(m_store->settings().isEmpty());
    QVERIFY(!QFile::exists(original));
    const QStringList aside = QDir(folder()).entryList(QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(DeviceConfigHelper::isSetAside(aside.first()));
    QCOMPARE(readFile(folder() + aside.first()), content);

    // The device gets its logic's defaults; nothing is written until the user changes something.
    BaseSetting *setting = m_store->initDeviceSetting(kKey, &m_logic);
    QCOMPARE(setting->asr_typingOutputMode, 1);
    QVERIFY(!QFile::exists(original));
    setting->setValue("asr_enablePtt", false);
    QVERIFY(QFile::exists(original));
    QCOMPARE(readFile(folder() + aside.first()), content);

    // The next start reads the new file and leaves the kept copy alone.
    KelvarinTest::LogCapture log(QsLogging::WarnLevel);
    DeviceConfigHelper next(folder());
    next.loadAllDeviceSettings();
    QCOMPARE(next.settings().keys(), QStringList{kKey});
    QVERIFY(log.lines().isEmpty());
}

void TestDeviceConfigHelper::noObjectAndNoLogicGivesNull()
{
    s_events.clear();
    KelvarinTest::LogCapture log(QsLogging::ErrorLevel);
    QCOMPARE(m_store->initDeviceSetting(kKey, nullptr), nullptr);
    QCOMPARE(
        log.linesWith(QStringLiteral("initDeviceSetting  - 没有setting，且没有setting的创建逻辑!")).size(),
        1);
    QVERIFY(m_store->settings().isEmpty());
}

// Device keys come from the device: whatever they hold, the file lands in the settings folder.
void TestDeviceConfigHelper::fileNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("parent") << "../../escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    QTest::newRow("backslash") << "..\\..\\escaped";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("hidden") << ".config";
    QTest::newRow("control") << QStringLiteral("a\nb\tc") + QChar(0) + QChar(0x7f);
    QTest::newRow("long") << QString(300, QChar(0x9f20));
    QTest::newRow("plain") << "1234-5678-AI 鼠标-厂商";
}

void TestDeviceConfigHelper::fileNamesStayInTheFolder()
{
    QFETCH(QString, key);
    const QString name = DeviceConfigHelper::fileNameFor(key);
    QVERIFY(name.endsWith(".json"));
    QVERIFY(!name.contains('/'));
    QVERIFY(!name.contains('\\'));
    QVERIFY(!name.contains(".."));
    QVERIFY(!name.startsWith('.'));
    QVERIFY(name.toUtf8().size() <= 255);
    for (const QChar c : name)
        QVERIFY(c.category() != QChar::Other_Control);
    if (key == QLatin1String("1234-5678-AI 鼠标-厂商"))
        QCOMPARE(name, key + ".json");

    BaseSetting *setting = m_store->initDeviceSetting(key, &m_logic);
    QVERIFY(m_store->saveSetting(setting));
    const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{name});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"setting"});

    DeviceConfigHelper next(folder());
    next.loadAllDeviceSettings();
    QCOMPARE(next.settings().keys(), QStringList{key});
}

void TestDeviceConfigHelper::writeFailuresAreReported()
{
    BaseSetting *setting = m_store->initDeviceSetting(kKey, &m_logic);
    QVERIFY(m_store->saveSetting(setting));
    const QByteArray saved = readFile(path(kKey));
    // The settings folder removed while the program runs: nothing is written and the folder is
    // not made again.
    QVERIFY(QDir(folder()).removeRecursively());
    KelvarinTest::LogCapture log(QsLogging::ErrorLevel);
    QVERIFY(!m_store->saveSetting(setting));
    QVERIFY(!m_store->saveAllSettings());
    setting->setValue("chat_enable", true);
    QCOMPARE(setting->chat_enable, true);
    QCOMPARE(log.linesWith(QStringLiteral("Device settings could not be saved:")).size(), 3);
    QVERIFY(!QDir(folder()).exists());
    QVERIFY(!m_store->saveSetting(nullptr));
}

void TestDeviceConfigHelper::saveAllWritesEveryObject()
{
    writeFile(folder() + "a.json", "{\"key\":\"a\",\"deviceName\":\"pointer\",\"mKey_cursorRadius\":30}");
    m_store->loadAllDeviceSettings();
    m_store->initDeviceSetting(kKey, &m_logic);
    QVERIFY(QFile::remove(folder() + "a.json"));
    QVERIFY(m_store->saveAllSettings());
    QCOMPARE(readJson(folder() + "a.json").value("mKey_cursorRadius").toInt(), 30);
    QCOMPARE(readJson(path(kKey)).value("deviceName").toString(), QStringLiteral("mouse"));
}

// Two threads change one object; after both finish the file holds the object's final state.
void TestDeviceConfigHelper::concurrentChangesLeaveTheLastState()
{
    BaseSetting *setting = m_store->initDeviceSetting(kKey, &m_logic);
    auto run = [setting](const QString &name) {
        return QThread::create([setting, name] {
            for (int i = 1; i <= 150; ++i)
                setting->setValue(name, i);
        });
    };
    std::unique_ptr<QThread> a(run("slider_value"));
    std::unique_ptr<QThread> b(run("translation_fontSize"));
    a->start();
    b->start();
    for (int i = 0; i < 150; ++i)
        m_store->saveSetting(setting);
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    const QJsonObject json = readJson(path(kKey));
    QCOMPARE(json.value("slider_value").toInt(), 150);
    QCOMPARE(json.value("translation_fontSize").toInt(), 150);
    QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact), setting->toFileJson());
}

KELVARIN_TEST_MAIN(TestDeviceConfigHelper)
#include "tst_app_deviceconfighelper.moc"
