#pragma once

#include "orm/data/BaseVO.h"

// An entry of the keyword and automatic-keyword lists: a phrase and its target.
class KeywordVO : public BaseVO
{
    KELVARIN_RECORD(KeywordVO)
public:
    KeywordVO() = default;
    KeywordVO(int keywordType, const QString &keyword, const QString &content,
              const QString &keywordTypeDesc);

    int keywordType = 0;
    QString keywordTypeDesc;
    QString keyword;
    QString content;
};
