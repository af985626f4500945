#include "EverythingInterface.h"

EverythingInterface::EverythingInterface() : QObject(nullptr) {}

EverythingInterface::~EverythingInterface() = default;
