#pragma once

#include <QtGlobal>

#if defined(KELVARIN_CONTRACT_LIBRARY)
#define CONTRACT_EXPORT Q_DECL_EXPORT
#else
#define CONTRACT_EXPORT Q_DECL_IMPORT
#endif
