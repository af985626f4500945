#pragma once

// The record the data-bound widget tests edit: one field of every editor type.

#include "orm/data/DataCore.h"

class ProbeRecord : public DataCore
{
    KELVARIN_RECORD(ProbeRecord)
public:
    int count = Meta_Field_int::Null;
    double ratio = Meta_Field_double::Null;
    bool enabled = false;
    QString title;
    QString created;
    QString deadline;
    QString colour;
};

inline const MetaClass &ProbeRecord::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("ProbeRecord"), [](MetaClass &t) {
        t.add(&ProbeRecord::count, "count");
        t.add(&ProbeRecord::ratio, "ratio");
        t.add(&ProbeRecord::enabled, "enabled");
        t.add(&ProbeRecord::title, "title")
            .setAttributes({QStringLiteral("Validation"), QStringLiteral("X")});
        t.addDateTime(&ProbeRecord::created, "created");
        t.addDateTime(&ProbeRecord::deadline, "deadline")
            .setAttributes({QStringLiteral("Validation"), QStringLiteral("datetimecheck|LessNow")});
        t.add(&ProbeRecord::colour, "colour");
    });
    return table;
}
