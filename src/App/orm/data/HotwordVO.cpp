#include "orm/data/HotwordVO.h"

const MetaClass &HotwordVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("HotwordVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&HotwordVO::index, "index", Meta_Field::PercentEncoded);
        t.add(&HotwordVO::hotword, "hotword", Meta_Field::PercentEncoded);
    });
    return table;
}
