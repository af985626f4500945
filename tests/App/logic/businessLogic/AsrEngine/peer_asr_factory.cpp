// Asks the recogniser factory twice for the Microsoft recogniser in a program folder without the
// speech plug-in, and prints what each call threw; then once through the form that catches.
#include "CommException.h"
#include "TestMain.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    QCoreApplication app(argc, argv);
    EngineConfig engine(QStringLiteral("ms"), QString(), QString(), QStringLiteral("key"),
                        QStringLiteral("westus"), QStringLiteral("desc"), Engines::MICROSOFT_ASR,
                        Engines::ASR);
    Languages::LanguageParam param;
    LanguageSetting setting;
    setting.engine = &engine;
    setting.param = &param;
    for (int call = 1; call <= 2; ++call) {
        try {
            std::unique_ptr<IAsrEngine> made(AsrEngineHelper::createAsrEngine(&setting));
            std::printf("%d made %s\n", call, made ? "an engine" : "nothing");
        } catch (CommException *e) {
            std::unique_ptr<CommException> owned(e);
            std::printf("%d threw CommException %s\n", call, qPrintable(e->message()));
        } catch (std::exception *e) {
            std::unique_ptr<std::exception> owned(e);
            std::printf("%d threw std::exception\n", call);
        }
        std::fflush(stdout);
    }
    // The event loop's form logs the failure and makes nothing.
    std::unique_ptr<IAsrEngine> made(AsrEngineHelper::createAsrEngineOrNull(&setting));
    std::printf("3 made %s\n", made ? "an engine" : "nothing");
    return 0;
}
