// Prints the cost of field look-ups by name and of writing and reading a wide record as JSON.
#include "BenchRow.h"
#include "orm/data/NotifyData.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFields = 200;

// A settings-sized record: kFields int members, reflected through hand-written locators.
class WideRecord : public NotifyData
{
    KELVARIN_RECORD(WideRecord)
public:
    int values[kFields] = {};
};

QString fieldName(int i)
{
    return QStringLiteral("asr_settingNumber_%1").arg(i);
}

} // namespace

const MetaClass &WideRecord::staticMetaClass()
{
    static std::vector<std::unique_ptr<Meta_Field>> fields;
    static const MetaClass table(QStringLiteral("WideRecord"), [](MetaClass &t) {
        for (int i = 0; i < kFields; ++i) {
            auto locate = [i](const DataCore *r) -> void * {
                return const_cast<int *>(&static_cast<const WideRecord *>(r)->values[i]);
            };
            fields.push_back(std::make_unique<Meta_Field_int>(&t, locate, fieldName(i)));
        }
    });
    return table;
}

int main()
{
    WideRecord record;
    const MetaClass &table = WideRecord::staticMetaClass();
    QStringList names;
    for (int i = 0; i < kFields; ++i)
        names << (i % 2 ? fieldName(i).toUpper() : fieldName(i));

    constexpr int rounds = 2000;
    QElapsedTimer timer;
    timer.start();
    quintptr sink = 0;
    for (int r = 0; r < rounds; ++r)
        for (const QString &name : names)
            sink += reinterpret_cast<quintptr>(table.lookup(name));
    const double lookupNs = double(timer.nsecsElapsed()) / (rounds * kFields);

    timer.restart();
    for (int r = 0; r < rounds * 10; ++r)
        record.setValue(names[r % kFields], r);
    const double setNs = double(timer.nsecsElapsed()) / (rounds * 10);

    QByteArray json;
    timer.restart();
    for (int r = 0; r < rounds / 10; ++r)
        json = record.toJson(false);
    const double toJsonUs = double(timer.nsecsElapsed()) / (rounds / 10) / 1000.0;

    timer.restart();
    for (int r = 0; r < rounds / 10; ++r)
        record.fromJsonBytes(json);
    const double fromJsonUs = double(timer.nsecsElapsed()) / (rounds / 10) / 1000.0;

    std::printf("fields per record        %d\n", kFields);
    std::printf("lookup by name           %.1f ns\n", lookupNs);
    std::printf("setValue by name         %.1f ns\n", setNs);
    std::printf("toJson (%d bytes)      %.1f us\n", int(json.size()), toJsonUs);
    std::printf("fromJsonBytes            %.1f us\n", fromJsonUs);
    benchRow("record field lookup by name", lookupNs, 0, "ns", Better::Lower);
    benchRow("record toJson", toJsonUs, 0, "us", Better::Lower);
    benchRow("record fromJsonBytes", fromJsonUs, 0, "us", Better::Lower);
    return sink == 1 ? 1 : 0;
}
