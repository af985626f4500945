// New-window requests of pages: the address a page asks to open, decided against an ignore list
// and device tabs; the same text escaped into a page script.
#include "browser/NewWindowRules.h"
#include "browser/PageScript.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    static const QVector<DeviceTab> tabs = [] {
        DeviceTab a;
        a.url = QStringLiteral("https://ai.example.test/chat");
        DeviceTab b;
        b.url = QStringLiteral("https://pop.example.test/");
        b.remark = QStringLiteral("winPop");
        DeviceTab empty;
        return QVector<DeviceTab>{a, b, empty};
    }();
    NewWindowRules::decide(url, QStringLiteral(";viewer.example.test;"), &tabs);
    NewWindowRules::decide(url, QString(), nullptr);
    PageScript::escape(url);
    return 0;
}
