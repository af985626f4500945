#include "ProxyTestInterface.h"

ProxyTestInterface::ProxyTestInterface() : QObject(nullptr) {}

ProxyTestInterface::~ProxyTestInterface() = default;
