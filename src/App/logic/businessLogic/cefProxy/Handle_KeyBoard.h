#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QMap>
#include <QVariant>

// The keyboard area of the bridge: the M1, M2 and M3 key assignments of the current keyboard.
// One instance registers its methods during static initialisation.
class Handle_KeyBoard
{
public:
    Handle_KeyBoard();

    using Items = QMap<QString, QVariant>;
    // Both hold the registry lock while they use the current device; changes go through the
    // settings record's setters (its lock, change notification and save). A device without
    // keyboard settings and logic is not touched: the read answers code 1 "当前设备不是键盘".
    static RestfulResult getFunctions();
    static RestfulResult setFunctions(const Items &items);
};
