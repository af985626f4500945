// Query texts as the bridge and the local REST server read them: the shared item decoder.
#include "FuzzSupport.h"
#include "util/QueryItems.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = KelvarinFuzz::bytes(data, size);
    const QMap<QString, QVariant> items = QueryItems::parse(text);
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        // No empty names, and every surrogate paired.
        if (item.key().isEmpty())
            std::abort();
        for (const QString &part : {item.key(), item.value().toString()}) {
            for (int i = 0; i < part.size(); ++i) {
                if (part.at(i).isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate())
                    ++i;
                else if (part.at(i).isSurrogate())
                    std::abort();
            }
        }
    }
    QueryItems::decode(text);
    return 0;
}
