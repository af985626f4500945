#include "orm/data/BlockedDomainVO.h"

const MetaClass &BlockedDomainVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("BlockedDomainVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&BlockedDomainVO::domain, "domain", Meta_Field::PercentEncoded);
    });
    return table;
}
