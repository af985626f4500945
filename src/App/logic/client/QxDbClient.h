#pragma once

#include <QString>

// The record database of recordings (a SQLite file, opened on first use). The recording work
// fills in the table operations; until then the table cannot be made and callers are told so.
class QxDbClient
{
public:
    static QxDbClient *getInstance();

    // Makes sure the recording table exists; false with the database error text otherwise.
    bool createTable(QString *error);

private:
    QxDbClient() = default;
};
