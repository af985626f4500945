#pragma once

#include "orm/data/BaseVO.h"

#include <QJsonObject>

// The server's record of a recording.
class AudioRecordVO : public BaseVO
{
    KELVARIN_RECORD(AudioRecordVO)
public:
    AudioRecordVO() = default;
    explicit AudioRecordVO(const QJsonObject &json) { fromJson(json); }

    QString productname = QStringLiteral(""); // product name of the device that recorded it
};
