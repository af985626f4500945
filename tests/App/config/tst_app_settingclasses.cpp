#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/KeyboardSetting.h"
#include "config/MouseSetting.h"
#include "config/PodMouseSetting.h"
#include "config/PointerSetting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <typeinfo>

namespace {

BaseSetting *makeSetting(const QString &kind)
{
    if (kind == QLatin1String("BaseSetting"))
        return new BaseSetting();
    if (kind == QLatin1String("MouseSetting"))
        return new MouseSetting();
    if (kind == QLatin1String("KeyboardSetting"))
        return new KeyboardSetting();
    if (kind == QLatin1String("PointerSetting"))
        return new PointerSetting();
    return new PodMouseSetting();
}

const QStringList &allKinds()
{
    static const QStringList kinds{QStringLiteral("BaseSetting"), QStringLiteral("MouseSetting"),
                                   QStringLiteral("KeyboardSetting"), QStringLiteral("PointerSetting"),
                                   QStringLiteral("PodMouseSetting")};
    return kinds;
}

// The stored value, the empty text included (value() reports an empty text as unset).
QVariant memberValue(const BaseSetting &setting, const QString &name)
{
    const Meta_Field *field = setting.metaClass()->lookup(name);
    return field ? field->toVariant(&setting) : QVariant();
}

QJsonObject jsonOf(const DataCore &record)
{
    return QJsonDocument::fromJson(record.toJson(true)).object();
}

// A value of the field's type that differs from `current`.
QVariant otherValue(const Meta_Field *field, const QVariant &current)
{
    switch (field->typeCode()) {
    case Meta_Field::Bool:
        return !current.toBool();
    case Meta_Field::Integer:
        return current.toInt() + 17;
    case Meta_Field::Double:
        return current.toDouble() + 1.25;
    default:
        return QString(QStringLiteral("v_") + field->name());
    }
}

const QStringList &subtitleMembers()
{
    static const QStringList names{QStringLiteral("subtitle_ui_disable"),
                                   QStringLiteral("subtitle_ui_identify_disable"),
                                   QStringLiteral("subtitle_identifyLanguage"),
                                   QStringLiteral("subtitle_transLanguage"),
                                   QStringLiteral("subtitle_ui_fontSize"),
                                   QStringLiteral("subtitle_ui_identify_fontColor"),
                                   QStringLiteral("subtitle_ui_translate_fontColor"),
                                   QStringLiteral("subtitle_ui_bakColor")};
    return names;
}

} // namespace

class TestSettingClasses : public QObject
{
    Q_OBJECT
private slots:
    void classTable_data();
    void classTable();
    void commonDefaults_data();
    void commonDefaults();
    void dumpOrderIsTheCommonTable();
    void dumps();
    void languageParts_data();
    void languageParts();
    void buildFromJson();
    void keyboardIgnoresPageMembers();
    void cloneCopiesValuesNotListeners_data();
    void cloneCopiesValuesNotListeners();
    void keyboardCloneOwnsItsKeyRefs();
    void parseSize_data();
    void parseSize();
};

// One row per class: its table, kind code, member count, its own defaults and the members its
// JSON must not have.
void TestSettingClasses::classTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<int>("settingType");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<QVariantMap>("defaults");
    QTest::addColumn<QStringList>("absent");

    const QString host = QStringLiteral("www.baidu.com");
    QTest::newRow("base") << "BaseSetting"
                          << "BaseSetting" << 3 << 40
                          << QVariantMap{{"deviceName", "unknown"},
                                         {"mKey_functions", ""},
                                         {"mKey_functionIndex", -1},
                                         {"mKey_function", -1},
                                         {"search_engine", "https://www.baidu.com/s?wd="}}
                          << (QStringList{"slider_value", "navPageUrl", "keyboard_url", "m_category"}
                              << subtitleMembers());
    QTest::newRow("mouse") << "MouseSetting"
                           << "RedoruControlSetting" << 1 << 59
                           << QVariantMap{{"deviceName", "mouse"},
                                          {"mKey_functions", "7,8,16;11"},
                                          {"mKey_functionIndex", 0},
                                          {"mKey_function", -1},
                                          {"key_MidMouse_LongPress", false},
                                          {"mKey_searchEngine", host},
                                          {"mKey_url", ""},
                                          {"mKey_shortcut_key", 0},
                                          {"mKey_shortcut_modifiers", 0},
                                          {"mKey_shortcut_Str", ""},
                                          {"mTab_info", ""},
                                          {"custom_key", "[0,0,0,0,0,0]"},
                                          {"voiceKeyLong_function", 7},
                                          {"voiceKeyShort_function", 7},
                                          {"trKeyLong_function", 8},
                                          {"trKeyShort_function", 9},
                                          {"aiKeyLong_function", 23},
                                          {"aiKeyShort_function", 21},
                                          {"programLocation", ""},
                                          {"fileLocation", ""},
                                          {"navPageUrl", ""},
                                          {"aiPageIndex", 0},
                                          {"slider_value", 0}}
                           << (QStringList{"keyboard_url", "m1keyBoard_url", "m_category", "mKey_cursorColor"}
                               << subtitleMembers());
    QTest::newRow("keyboard") << "KeyboardSetting"
                              << "RedoruControlSetting" << 1 << 73
                              << QVariantMap{{"deviceName", "keyboard"},
                                             {"mKey_functions", "7,8,16;11"},
                                             {"mKey_functionIndex", 0},
                                             {"custom_key", "[0,0,0,0,0,0]"},
                                             {"aiKeyShort_function", 21},
                                             {"slider_value", 0},
                                             {"keyboard_url", ""},
                                             {"m1keyBoard_function", -1},
                                             {"m2keyBoard_function", -1},
                                             {"m3keyBoard_function", -1},
                                             {"m1keyBoard_url", host},
                                             {"m2keyBoard_url", host},
                                             {"m3keyBoard_url", host},
                                             {"m1keyBoard_shortcut_key", 0},
                                             {"m3keyBoard_shortcut_modifiers", 0},
                                             {"m2keyBoard_shortcut_Str", ""}}
                              << (QStringList{"navPageUrl", "aiPageIndex", "m_category"}
                                  << subtitleMembers());
    QTest::newRow("pointer") << "PointerSetting"
                             << "RedoruControlSetting" << 0 << 53
                             << QVariantMap{{"deviceName", "pointer"},
                                            {"mKey_functions", "3,2,0,1"},
                                            {"mKey_functionIndex", 0},
                                            {"mKey_function", -1},
                                            {"subtitle_ui_disable", false},
                                            {"subtitle_ui_identify_disable", false},
                                            {"subtitle_identifyLanguage", "cn"},
                                            {"subtitle_transLanguage", "en"},
                                            {"subtitle_ui_fontSize", 24},
                                            {"subtitle_ui_identify_fontColor", "#00FF00"},
                                            {"subtitle_ui_translate_fontColor", "#FFFFFF"},
                                            {"subtitle_ui_bakColor", "#000000"},
                                            {"mKey_cursorColor", "#FF0000"},
                                            {"mKey_cursorRadius", 25},
                                            {"mKey_spotLightRadius", 100},
                                            {"mKey_magnifierSize", "600*400"},
                                            {"mKey_magnifierRatio", 2.0}}
                             << QStringList{"slider_value", "m_category", "m_enableScale", "custom_key"};
    QTest::newRow("podmouse") << "PodMouseSetting"
                              << "RedoruControlSetting" << 1 << 53
                              << QVariantMap{{"deviceName", "podmouse"},
                                             {"mKey_functions", "-1,4"},
                                             {"mKey_functionIndex", -1},
                                             {"mKey_function", -1},
                                             {"mKey_magnifierSize", "600*400"},
                                             {"mKey_magnifierRatio", 2.0},
                                             {"m_enableScale", true},
                                             {"m_enableEdgeScroll", true},
                                             {"m_enableSmoothScroll", true},
                                             {"m_fingerLeftSwing", 1},
                                             {"m_fingerRightSwing", 1},
                                             {"m_gptMode", false},
                                             {"m_hiddenMenu", ""},
                                             {"m_category", 5}}
                              << (QStringList{"slider_value", "custom_key"} << subtitleMembers());
}

void TestSettingClasses::classTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, tableName);
    QFETCH(int, settingType);
    QFETCH(int, fieldCount);
    QFETCH(QVariantMap, defaults);
    QFETCH(QStringList, absent);

    std::unique_ptr<BaseSetting> setting(makeSetting(kind));
    QCOMPARE(setting->metaClass()->className(), tableName);
    QCOMPARE(setting->metaClass()->fields().size(), fieldCount);
    QCOMPARE(setting->settingType(), settingType);
    QCOMPARE(setting->className(), QStringLiteral("DataCore"));
    QCOMPARE(setting->state(), int(DataCore::Built));

    const QJsonObject json = jsonOf(*setting);
    QCOMPARE(json.size(), fieldCount + 1);
    QCOMPARE(json.value("entityType").toString(), QStringLiteral("DataCore"));
    for (const Meta_Field *field : setting->metaClass()->fields()) {
        QVERIFY2(json.contains(field->name()), qPrintable(field->name()));
        QVERIFY(!field->percentEncoded());
    }
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        QVERIFY2(setting->hasField(it.key()), qPrintable(it.key()));
        QCOMPARE(memberValue(*setting, it.key()), it.value());
        QCOMPARE(json.value(it.key()).toVariant(), it.value());
    }
    {
        KelvarinTest::LogCapture quiet(QsLogging::OffLevel);
        for (const QString &name : absent) {
            QVERIFY2(!json.contains(name), qPrintable(name));
            QVERIFY2(!setting->metaClass()->lookup(name), qPrintable(name));
            // Not reachable by name either.
            setting->setValue(name, 1);
            QVERIFY(!setting->value(name).isValid());
        }
    }
    // The only double of the tree is written as a JSON number.
    if (json.contains("mKey_magnifierRatio"))
        QVERIFY(json.value("mKey_magnifierRatio").isDouble());
}

// The 40 common members keep their defaults in every class unless the class sets its own.
void TestSettingClasses::commonDefaults_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : allKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestSettingClasses::commonDefaults()
{
    QFETCH(QString, kind);
    const QVariantMap common{{"key", ""},
                             {"serialNumber", "sn"},
                             {"asr_languageAndAccent", "main"},
                             {"asr_typingOutputMode", 0},
                             {"asr_enablePtt", true},
                             {"asr_enableWpgs", true},
                             {"getword_enable", false},
                             {"getword_tranFromLanguage", "auto"},
                             {"getword_tranToLanguage", "en"},
                             {"snapshot_ocrLanguage", "auto"},
                             {"snapshot_tranFromLanguage", "auto"},
                             {"snapshot_tranToLanguage", "en"},
                             {"snapshot_shortcut", "Ctrl+Q"},
                             {"translation_fromLanguage", "auto"},
                             {"translation_toLanguage", "en"},
                             {"translation_dialogMode", false},
                             {"translation_fontSize", 9},
                             {"record_enableMicTray", true},
                             {"search_engine", "https://www.baidu.com/s?wd="},
                             {"shortcut_typing", "F2"},
                             {"shortcut_translation", "F12"},
                             {"shortcut_search", "F11"},
                             {"isWin11", false},
                             {"mKeyLong_function", -1},
                             {"mKeyShort_function", -1},
                             {"chat_enable", false},
                             {"double_subtitle_ui_identify_disable", false},
                             {"double_subtitle_ui_disable", false},
                             {"double_subtitle_ui_trans_disable", false},
                             {"double_subtitle_ui_fontSize", 18},
                             {"double_subtitle_ui_speaker_fontColor", "#EF9612"},
                             {"double_subtitle_ui_record_fontColor", "#FFFFFF"},
                             {"double_subtitle_ui_bakColor", "#000000"},
                             {"double_subtitle_identifyLanguage", "auto"},
                             {"double_subtitle_transLanguage", "en"},
                             {"audio_input_device", ""}};
    std::unique_ptr<BaseSetting> setting(makeSetting(kind));
    for (auto it = common.cbegin(); it != common.cend(); ++it)
        QCOMPARE(memberValue(*setting, it.key()), it.value());
    for (const Meta_Field *field : BaseSetting::staticMetaClass().fields())
        QVERIFY2(setting->metaClass()->lookup(field->name()) != nullptr, qPrintable(field->name()));
}

void TestSettingClasses::dumpOrderIsTheCommonTable()
{
    QStringList dumpNames;
    for (const Meta_Field *field : BaseSetting::commonFields())
        dumpNames << field->name();
    QStringList tableNames;
    for (const Meta_Field *field : BaseSetting::staticMetaClass().fields())
        tableNames << field->name();
    QCOMPARE(dumpNames.size(), 40);
    QCOMPARE(dumpNames.mid(0, 4), (QStringList{"key", "deviceName", "serialNumber", "record_enableMicTray"}));
    QCOMPARE(dumpNames.last(), QStringLiteral("audio_input_device"));
    dumpNames.sort();
    tableNames.sort();
    QCOMPARE(dumpNames, tableNames);
}

void TestSettingClasses::dumps()
{
    BaseSetting base;
    const QString baseDump = base.toString();
    QVERIFY(baseDump.startsWith(
        QStringLiteral("key: \ndeviceName: unknown\nserialNumber: sn\nrecord_enableMicTray: true\n")));
    QCOMPARE(baseDump.count(QLatin1Char('\n')), 40);

    MouseSetting mouse;
    mouse.slider_value = 9;
    QCOMPARE(mouse.toString().count(QLatin1Char('\n')), 40);
    QVERIFY(mouse.toString().contains(QStringLiteral("deviceName: mouse\n")));
    QVERIFY(!mouse.toString().contains(QStringLiteral("slider_value")));
    QCOMPARE(PodMouseSetting().toString().count(QLatin1Char('\n')), 40);

    KeyboardSetting keyboard;
    keyboard.m3keyBoard_shortcut_Str = QStringLiteral("Ctrl+3");
    keyboard.m2keyBoard_function = 19;
    const QString dump = keyboard.toString();
    QCOMPARE(dump.count(QLatin1Char('\n')), 70);
    QVERIFY(dump.startsWith(baseDump.left(5)));
    QVERIFY(dump.contains(QStringLiteral("\nslider_value: 0\nmKey_url: \n")));
    QVERIFY(dump.contains(
        QStringLiteral("\nkeyboard_url: \nm1keyBoard_function: -1\nm1keyBoard_url: www.baidu.com\n")));
    QVERIFY(dump.contains(QStringLiteral("\nm2keyBoard_function: 19\n")));
    QVERIFY(dump.endsWith(QStringLiteral("\nm3keyBoard_shortcut_Str: Ctrl+3\n")));
    for (const char *left :
         {"mKey_shortcut_key", "mKey_shortcut_modifiers", "mKey_shortcut_Str", "navPageUrl", "aiPageIndex"})
        QVERIFY2(!dump.contains(QLatin1String("\n") + QLatin1String(left) + QLatin1String(": ")), left);
}

void TestSettingClasses::languageParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("extra");
    QTest::newRow("default") << "main"
                             << "main"
                             << ""
                             << "";
    QTest::newRow("two") << "zh_cn,mandarin"
                         << "zh_cn"
                         << "mandarin"
                         << "";
    QTest::newRow("four") << "a,b,c,d"
                          << "a"
                          << "b"
                          << "c";
    QTest::newRow("leading comma") << ",x"
                                   << ""
                                   << "x"
                                   << "";
    QTest::newRow("trailing comma") << "x,"
                                    << "x"
                                    << ""
                                    << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestSettingClasses::languageParts()
{
    QFETCH(QString, text);
    BaseSetting setting;
    setting.asr_languageAndAccent = text;
    QTEST(setting.asrLanguage(), "language");
    QTEST(setting.asrAccent(), "accent");
    QTEST(setting.asrLanguageExtra(), "extra");
}

void TestSettingClasses::buildFromJson()
{
    const BaseSetting mouseWord(QJsonObject{{"deviceName", "mouse"}, {"notAMember", 5}});
    QCOMPARE(mouseWord.deviceName, QStringLiteral("mouse"));
    QCOMPARE(mouseWord.serialNumber, QStringLiteral("sn"));
    QCOMPARE(mouseWord.mKey_functions, QString());
    QCOMPARE(mouseWord.state(), int(DataCore::Loaded));

    const BaseSetting empty{QJsonObject()};
    QCOMPARE(empty.state(), int(DataCore::Built));
    QCOMPARE(empty.deviceName, QStringLiteral("unknown"));

    // A member of the wrong JSON type keeps its value (it is not turned into false or 0).
    KelvarinTest::LogCapture log(QsLogging::WarnLevel);
    const BaseSetting wrongTypes(QJsonObject{{"asr_enablePtt", "true"}, {"translation_fontSize", "12"}});
    QCOMPARE(wrongTypes.asr_enablePtt, true);
    QCOMPARE(wrongTypes.translation_fontSize, 9);
    QCOMPARE(log.linesWith(QStringLiteral("Ignored unreadable JSON member")).size(), 2);
}

void TestSettingClasses::keyboardIgnoresPageMembers()
{
    const QJsonObject json{{"navPageUrl", "https://nav.example/"}, {"aiPageIndex", 3}, {"slider_value", 4}};
    KeyboardSetting keyboard;
    keyboard.fromJson(json);
    QCOMPARE(keyboard.navPageUrl, QString());
    QCOMPARE(keyboard.aiPageIndex, 0);
    QCOMPARE(keyboard.slider_value, 4);

    MouseSetting mouse;
    mouse.fromJson(json);
    QCOMPARE(mouse.navPageUrl, QStringLiteral("https://nav.example/"));
    QCOMPARE(mouse.aiPageIndex, 3);
    QCOMPARE(mouse.slider_value, 4);

    PointerSetting pointer;
    pointer.fromJson(json);
    QCOMPARE(pointer.slider_value, 0);
}

void TestSettingClasses::cloneCopiesValuesNotListeners_data()
{
    commonDefaults_data();
}

// Every reflected member survives a clone (a member left out of a copy constructor shows
// here), the clone is of the same class, starts built and carries no listener.
void TestSettingClasses::cloneCopiesValuesNotListeners()
{
    QFETCH(QString, kind);
    std::unique_ptr<BaseSetting> source(makeSetting(kind));
    int calls = 0;
    source->addListener([&calls](const QString &, const QVariant &, const QVariant &) { ++calls; });
    for (const Meta_Field *field : source->metaClass()->fields())
        source->setValue(field->name(), otherValue(field, field->toVariant(source.get())));
    QCOMPARE(calls, source->metaClass()->fields().size());
    QCOMPARE(source->state(), int(DataCore::Modified));

    std::unique_ptr<BaseSetting> copy(source->clone());
    QCOMPARE(typeid(*copy).name(), typeid(*source).name());
    QCOMPARE(copy->state(), int(DataCore::Built));
    QCOMPARE(copy->toJson(true), source->toJson(true));
    QCOMPARE(copy->toString(), source->toString());
    QVERIFY(copy->equals(source.get()));

    calls = 0;
    copy->setValue(QStringLiteral("asr_enablePtt"), !copy->asr_enablePtt);
    QCOMPARE(calls, 0);
    // No "name" member: any two settings objects compare equal.
    QVERIFY(copy->equals(source.get()));
}

void TestSettingClasses::keyboardCloneOwnsItsKeyRefs()
{
    auto *source = new KeyboardSetting();
    source->setValue(QStringLiteral("m1keyBoard_url"), QStringLiteral("https://one.example/"));
    source->setValue(QStringLiteral("m3keyBoard_shortcut_key"), 65);
    std::unique_ptr<KeyboardSetting> copy(static_cast<KeyboardSetting *>(source->clone()));
    KeyboardSetting assigned;
    assigned = *source;
    delete source;

    for (KeyboardSetting *k : {copy.get(), &assigned}) {
        QCOMPARE(*k->mKeyRefs.url[0], QStringLiteral("https://one.example/"));
        QCOMPARE(*k->mKeyRefs.shortcutKey[2], 65);
        k->setValue(QStringLiteral("m1keyBoard_url"), QStringLiteral("https://changed.example/"));
        QCOMPARE(*k->mKeyRefs.url[0], QStringLiteral("https://changed.example/"));
        QCOMPARE(k->mKeyRefs.url[0], &k->m1keyBoard_url);
        QCOMPARE(k->mKeyRefs.function[1], &k->m2keyBoard_function);
        QCOMPARE(k->mKeyRefs.shortcutModifiers[2], &k->m3keyBoard_shortcut_modifiers);
        QCOMPARE(k->mKeyRefs.shortcutStr[0], &k->m1keyBoard_shortcut_Str);
    }
}

void TestSettingClasses::parseSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("star") << "600*400" << QSize(600, 400);
    QTest::newRow("comma") << "800,600" << QSize(800, 600);
    QTest::newRow("two stars") << "1*2*3" << QSize(0, 0);
    QTest::newRow("no separator") << "600x400" << QSize(0, 0);
    QTest::newRow("width not a number") << "abc*400" << QSize(0, 400);
    QTest::newRow("empty") << "" << QSize(0, 0);
}

void TestSettingClasses::parseSize()
{
    QFETCH(QString, text);
    QTEST(parseSizeText(text), "size");
}

KELVARIN_TEST_MAIN(TestSettingClasses)
#include "tst_app_settingclasses.moc"
