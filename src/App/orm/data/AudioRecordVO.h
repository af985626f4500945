#pragma once

#include "orm/data/BaseVO.h"

#include <QJsonObject>

// The server's record of a recording, as the save request sends it and the server answers.
// Its text id (the server's) hides BaseVO's number, which is not in its field table.
class AudioRecordVO : public BaseVO
{
    KELVARIN_RECORD(AudioRecordVO)
public:
    AudioRecordVO() = default;
    explicit AudioRecordVO(const QJsonObject &json) { fromJson(json); }

    QString id = QStringLiteral("");
    qint64 userid = 0;
    QString filename = QStringLiteral("");
    QString filepath = QStringLiteral("");
    QString location = QStringLiteral("");
    QString channalname = QStringLiteral("");
    QString content = QStringLiteral("");
    QString productname = QStringLiteral(""); // product kind of the device that recorded it
    QString status = QStringLiteral("");
    QString translatedText = QStringLiteral("");
    QString recordTime = QStringLiteral(""); // "yyyy-MM-dd hh:mm:ss"
    QString duration = QStringLiteral("");   // whole seconds
    qint64 createTime = 0;
    QString attr1 = QStringLiteral(""); // object-storage address of the WAV file
    QString attr2 = QStringLiteral("");
    QString ossPath = QStringLiteral("");
    QString recordTitle = QStringLiteral("");
    QString bucket = QStringLiteral(""); // the summary in the recording node's requests
    QString title = QStringLiteral("");
    QString attendees = QStringLiteral("");
    QString createTimeStr = QStringLiteral("");
    QString durationStr = QStringLiteral("");
};
