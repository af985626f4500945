#include "SpeedTestInterface.h"

SpeedTestInterface::SpeedTestInterface() : QObject(nullptr) {}

SpeedTestInterface::~SpeedTestInterface() = default;
