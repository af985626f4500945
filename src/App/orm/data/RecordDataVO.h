#pragma once

#include "orm/QxClass.h"

#include <QString>

// One row of the recording table "t_record": a voice recording, a typed-text recording or a
// meeting. Rows are named by createTime, which the database keeps unique.
class RecordDataVO
{
public:
    long id = 0;           // row id, assigned on insert
    qint64 createTime = 0; // seconds since the Unix epoch
    QString duration;      // whole seconds as text; empty while a meeting runs
    QString content;       // the text, or a meeting's chat list as JSON array text
    QString code;          // the server's id; empty until the server accepted the record
    QString filePath;      // full path of the WAV file
    QString title;
    QString attendees;
    QString summary;
    int deleteFlag = 0; // 0 listed, 1 in the recycle bin
    QString ossPath;    // object-storage address of the audio
    int status = 0;     // meetings: 1 running, 2 saved, -1 found still running; 0 otherwise
};

namespace qx {
template <> void register_class(QxClass<RecordDataVO> &t);
}
