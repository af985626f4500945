#include "orm/data/RecordDataVO.h"

template <> void qx::register_class(QxClass<RecordDataVO> &t)
{
    t.setName(QStringLiteral("t_record"));
    t.id(&RecordDataVO::id, "id");
    t.data(&RecordDataVO::duration, "duration");
    t.data(&RecordDataVO::content, "content");
    t.data(&RecordDataVO::code, "code");
    t.data(&RecordDataVO::filePath, "filePath");
    t.data(&RecordDataVO::createTime, "createTime");
    t.data(&RecordDataVO::title, "title");
    t.data(&RecordDataVO::attendees, "attendees");
    t.data(&RecordDataVO::summary, "summary");
    t.data(&RecordDataVO::deleteFlag, "deleteFlag");
    t.data(&RecordDataVO::ossPath, "ossPath");
    t.data(&RecordDataVO::status, "status");
}
