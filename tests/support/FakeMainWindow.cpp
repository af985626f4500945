#include "FakeMainWindow.h"
