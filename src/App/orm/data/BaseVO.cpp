#include "orm/data/BaseVO.h"

const MetaClass &BaseVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("BaseVO"), [](MetaClass &t) { t.add(&BaseVO::id, "id"); });
    return table;
}

QString BaseVO::className() const
{
    return QStringLiteral("Base");
}
