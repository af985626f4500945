#pragma once

#include <QtGlobal>

#if defined(KELVARIN_COMM_LIBRARY)
#define COMM_EXPORT Q_DECL_EXPORT
#else
#define COMM_EXPORT Q_DECL_IMPORT
#endif
