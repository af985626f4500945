#include "RunEnv.h"

void RunEnv::writeDeviceConfigDoc() {}

void RunEnv::dumpCurrentDevice() {}

void RunEnv::dumpListeners() {}

void RunEnv::dumpUsbDevices() {}

void RunEnv::dumpLanguageConfig() {}

void RunEnv::dumpBlueToothDevices() {}

void RunEnv::openBlueToothDump() {}

void RunEnv::closeBlueToothDump() {}
