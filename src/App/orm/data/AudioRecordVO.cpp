#include "orm/data/AudioRecordVO.h"

const MetaClass &AudioRecordVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("AudioRecordVO"), [](MetaClass &t) {
        t.add(&AudioRecordVO::id, "id");
        t.add(&AudioRecordVO::userid, "userid");
        t.add(&AudioRecordVO::filepath, "filepath");
        t.add(&AudioRecordVO::filename, "filename");
        t.add(&AudioRecordVO::location, "location");
        t.add(&AudioRecordVO::channalname, "channalname");
        t.add(&AudioRecordVO::content, "content");
        t.add(&AudioRecordVO::productname, "productname");
        t.add(&AudioRecordVO::status, "status");
        t.add(&AudioRecordVO::translatedText, "translatedText");
        t.addDateTime(&AudioRecordVO::recordTime, "recordTime");
        t.add(&AudioRecordVO::duration, "duration");
        t.add(&AudioRecordVO::createTime, "createTime");
        t.add(&AudioRecordVO::attr1, "attr1");
        t.add(&AudioRecordVO::attr2, "attr2");
        t.add(&AudioRecordVO::ossPath, "ossPath");
        t.add(&AudioRecordVO::recordTitle, "recordTitle");
        t.add(&AudioRecordVO::bucket, "bucket");
        t.add(&AudioRecordVO::title, "title");
        t.add(&AudioRecordVO::attendees, "attendees");
        t.add(&AudioRecordVO::createTimeStr, "createTimeStr");
        t.add(&AudioRecordVO::durationStr, "durationStr");
    });
    return table;
}
