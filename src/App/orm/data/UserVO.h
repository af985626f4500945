#pragma once

#include "orm/data/BaseVO.h"

#include <QJsonObject>

// The account user as the server and the user file know it. A logged-in user has an id above 0.
class UserVO : public BaseVO
{
    KELVARIN_RECORD(UserVO)
public:
    UserVO() = default;
    // The members of the object that name a field; others (such as "entityType") are ignored.
    explicit UserVO(const QJsonObject &json) { fromJson(json); }

    QString name = QStringLiteral("");
    QString phone = QStringLiteral("");
    QString address = QStringLiteral("");
};
