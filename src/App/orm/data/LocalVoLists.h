#pragma once

#include "orm/data/BlockedDomainVO.h"
#include "orm/data/DataHandler.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"

// The process-wide local lists, each kept in a JSON file below the data folder.
class LocalVoLists
{
public:
    static LocalVoLists *getInstance();

    // Points each list at its file and loads it: hot words, keywords, automatic keywords,
    // blocked domains. A missing file leaves its list empty.
    void load();

    DataHandler<HotwordVO> hotwords;
    DataHandler<KeywordVO> keywords;
    DataHandler<KeywordVO> autoKeywords;
    DataHandler<BlockedDomainVO> blockedDomains;

private:
    LocalVoLists() = default;
    LocalVoLists(const LocalVoLists &) = delete;
    LocalVoLists &operator=(const LocalVoLists &) = delete;
};
