#include "ScreenShotInterface.h"

ScreenShotInterface::ScreenShotInterface() : QObject(nullptr) {}

ScreenShotInterface::~ScreenShotInterface() = default;
