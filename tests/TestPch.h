// The Qt and standard headers most tests share, precompiled once for all of them.
#pragma once

#include <QtCore>
#include <QtGui>
#include <QtNetwork>
#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
