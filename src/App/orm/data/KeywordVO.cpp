#include "orm/data/KeywordVO.h"

KeywordVO::KeywordVO(int keywordType, const QString &keyword, const QString &content,
                     const QString &keywordTypeDesc)
    : keywordType(keywordType), keywordTypeDesc(keywordTypeDesc), keyword(keyword), content(content)
{}

const MetaClass &KeywordVO::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("KeywordVO"), [](MetaClass &t) {
        t.include(BaseVO::staticMetaClass());
        t.add(&KeywordVO::keywordType, "keywordType");
        t.add(&KeywordVO::keywordTypeDesc, "keywordTypeDesc", Meta_Field::PercentEncoded);
        t.add(&KeywordVO::keyword, "keyword", Meta_Field::PercentEncoded);
        t.add(&KeywordVO::content, "content", Meta_Field::PercentEncoded);
    });
    return table;
}
