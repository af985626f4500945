#pragma once

#include "orm/data/NotifyData.h"

// Base of the value records: a 64-bit id. Every value record reports the class name "Base".
class BaseVO : public NotifyData
{
    KELVARIN_RECORD(BaseVO)
public:
    BaseVO() = default;

    QString className() const override;

    qint64 id = 0;
};
