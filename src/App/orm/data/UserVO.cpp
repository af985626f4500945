#include "orm/data/UserVO.h"

const MetaClass &UserVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("UserVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&UserVO::name, "name");
        t.add(&UserVO::phone, "phone");
        t.add(&UserVO::address, "address");
    });
    return table;
}
