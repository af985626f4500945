// A voice key pressed with no usable recognition language: one tip, its own text while no
// language list is loaded (offline), the "changed" text when the loaded list lacks the choice.
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "TipSpy.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "logic/businessLogic/FunctionImpl.h"

#include <QtTest>

using namespace KelvarinTest;

class FunctionImplLanguageTipsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Configurations::get()->load();
        Configurations::get()->appConfig.noNetworkModel = true;
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
    }

    void emptyListAndMissingChoiceHaveTheirOwnTips()
    {
        QVERIFY(Languages::get()->settingsOfCategory(Engines::ASR).isEmpty());
        BaseSetting setting;
        setting.asr_languageAndAccent = QStringLiteral("xx_choice");
        DeviceContext context;
        context.setting = &setting;
        auto *dispatcher = new FunctionImpl(nullptr, &context); // owned by the context

        QStringList tips;
        {
            TipSpy spy;
            dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
            QCOMPARE(spy.messages().size(), 1);
            tips << spy.messages();
        }
        installSpeechCatalogue();
        QVERIFY(!Languages::get()->settingsOfCategory(Engines::ASR).isEmpty());
        {
            TipSpy spy;
            dispatcher->invokeFunction(KA_Typing, KF_Start, QString());
            QCOMPARE(spy.messages().size(), 1);
            tips << spy.messages();
        }
        QVERIFY2(tips.at(0) != tips.at(1), qPrintable(tips.join(QLatin1String(" | "))));
        QVERIFY(tips.at(1).startsWith(QStringLiteral("识别语言设置发生变化")));
        QVERIFY(!tips.at(0).contains(QStringLiteral("发生变化")));
    }
};

KELVARIN_TEST_MAIN(FunctionImplLanguageTipsTest)
#include "tst_app_functionimpl_language_tips.moc"
