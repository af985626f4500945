#include "orm/data/AudioRecordVO.h"

const MetaClass &AudioRecordVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("AudioRecordVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&AudioRecordVO::productname, "productname");
    });
    return table;
}
