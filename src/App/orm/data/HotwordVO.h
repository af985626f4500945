#pragma once

#include "orm/data/BaseVO.h"

// An entry of the hot-word list.
class HotwordVO : public BaseVO
{
    KELVARIN_RECORD(HotwordVO)
public:
    HotwordVO() = default;

    int index = -1;
    QString hotword;
};
