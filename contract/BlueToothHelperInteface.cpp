#include "BlueToothHelperInteface.h"

BlueToothHelperInteface::BlueToothHelperInteface() : QObject(nullptr) {}

BlueToothHelperInteface::~BlueToothHelperInteface() = default;
