// Time of building the language table (at start-up) and of rebuilding it after a
// UI-language change, with and without a UI text pack, and of the common look-ups.
#include "BenchRow.h"
#include "LangHelper.h"
#include "config/Engines.h"
#include "config/language/Languages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

template <typename F> double millisecondsPerRun(int runs, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        f();
    return timer.nsecsElapsed() / 1e6 / runs;
}

// A text pack with a translation for every display key of the table.
void loadPack(const QTemporaryDir &dir, const Languages &languages)
{
    QJsonObject texts;
    const auto rows = languages.paramsByParamText();
    for (const Languages::LanguageParam *param : rows)
        texts.insert(QString(QStringLiteral("i18n_") + param->language),
                     QString(param->displayName + QStringLiteral(" (en)")));
    QFile file(dir.filePath(QStringLiteral("en.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(texts).toJson());
    file.close();
    LangHelper::loadLangJson(dir.path() + QLatin1Char('/'), QStringLiteral("en"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = 200;

    QElapsedTimer first;
    first.start();
    Languages languages;
    const double firstMs = first.nsecsElapsed() / 1e6;
    std::printf("first build of the table:          %8.3f ms\n", firstMs);

    std::printf("rebuild, no text pack:             %8.3f ms\n",
                millisecondsPerRun(runs, [&] { languages.rebuildTable(); }));

    QTemporaryDir dir;
    loadPack(dir, languages);
    std::printf("rebuild, text pack of %4d keys:   %8.3f ms\n", int(languages.paramsByParamText().size()),
                millisecondsPerRun(runs, [&] { languages.rebuildTable(); }));

    const int lookups = 100000;
    volatile int found = 0;
    const double switchMs = millisecondsPerRun(lookups, [&] {
        found += languages.switchLanguageParam(Engines::BAIDU_TRANS, QStringLiteral("zh"),
                                               Engines::GOOGLE_TTS) != nullptr;
    });
    std::printf("switchLanguageParam:               %8.3f us\n", switchMs * 1000);
    const double listMs = millisecondsPerRun(
        1000, [&] { found += languages.languageParamsOfType(Engines::BAIDU_TRANS, {}).size(); });
    std::printf("languageParamsOfType (205 rows):   %8.3f us\n", listMs * 1000);
    benchRow("language table first build", firstMs, 0, "ms", Better::Lower);
    benchRow("switchLanguageParam", switchMs * 1000, 0, "us", Better::Lower);
    return found > 0 ? 0 : 1;
}
