#include "logic/client/QxDbClient.h"

QxDbClient *QxDbClient::getInstance()
{
    static QxDbClient client;
    return &client;
}

bool QxDbClient::createTable(QString *error)
{
    if (error)
        *error = QStringLiteral("record database not available");
    return false;
}
