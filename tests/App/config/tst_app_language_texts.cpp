#include "TestMain.h"
#include "config/Engines.h"
#include "config/language/LanguageTexts.h"
#include "config/language/Languages.h"

class TestLanguageTexts : public QObject
{
    Q_OBJECT
private slots:
    void dumpLines()
    {
        Languages::LanguageParam param;
        param.language = QStringLiteral("zh_cn");
        param.accent = QStringLiteral("mandarin");
        param.uiName = QStringLiteral("中文简体");
        param.engineName = QStringLiteral("XF普通话");
        param.displayName = QStringLiteral("Chinese");
        param.engineType = Engines::XF_ASR;
        const QString row =
            QStringLiteral("XF_ASR - {Key: \"中文简体,XF普通话\" , Param: zh_cn,mandarin, desc: Chinese}");
        QCOMPARE(param.toText(), row);

        EngineConfig engine(QStringLiteral("xf"), QString(), QStringLiteral("app1"), QStringLiteral("key"),
                            QStringLiteral("secret"), QStringLiteral("dictation"), Engines::XF_ASR,
                            Engines::ASR);
        LanguageSetting setting;
        setting.index = 3;
        setting.category = Engines::ASR;
        setting.param = &param;
        setting.engine = &engine;
        QCOMPARE(languageEngineDescription(setting),
                 QStringLiteral("3 - ASR : param: ") + row +
                     QStringLiteral(",engine - {appId: app1, desc: dictation}"));

        // A row without an engine type or engine name, an entry without an engine.
        Languages::LanguageParam plain;
        plain.language = QStringLiteral("en_us");
        plain.uiName = QStringLiteral("英语");
        QCOMPARE(plain.toText(), QStringLiteral(" - {Key: \"英语\" , Param: en_us, desc: }"));
        setting.param = &plain;
        setting.engine = nullptr;
        QVERIFY(languageEngineDescription(setting).endsWith(QStringLiteral("desc: },")));
    }
};

KELVARIN_TEST_MAIN(TestLanguageTexts)
#include "tst_app_language_texts.moc"
