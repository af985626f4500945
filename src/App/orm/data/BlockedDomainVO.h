#pragma once

#include "orm/data/BaseVO.h"

// An entry of the local proxy's blocked-domain list.
class BlockedDomainVO : public BaseVO
{
    KELVARIN_RECORD(BlockedDomainVO)
public:
    BlockedDomainVO() = default;

    QString domain;
};
