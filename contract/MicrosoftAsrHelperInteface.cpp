#include "MicrosoftAsrHelperInteface.h"

MicrosoftAsrHelperInteface::MicrosoftAsrHelperInteface() : QObject(nullptr) {}

MicrosoftAsrHelperInteface::~MicrosoftAsrHelperInteface() = default;
