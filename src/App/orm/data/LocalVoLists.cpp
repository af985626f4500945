#include "orm/data/LocalVoLists.h"

LocalVoLists *LocalVoLists::getInstance()
{
    static LocalVoLists lists;
    return &lists;
}

void LocalVoLists::load()
{
    hotwords.setFile(QStringLiteral("/config/hotwords.json"));
    hotwords.load();
    keywords.setFile(QStringLiteral("/config/keywords.json"));
    keywords.load();
    autoKeywords.setFile(QStringLiteral("/config/autokeywords.json"));
    autoKeywords.load();
    blockedDomains.setFile(QStringLiteral("/config/blockeddomains.json"));
    blockedDomains.load();
}
