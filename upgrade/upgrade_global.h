/*
 * UPGRADE_EXPORT is empty for static builds, exported while building the library, and imported by
 * its users.
 */
#ifndef UPGRADE_GLOBAL_H
#define UPGRADE_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(UPGRADE_STATIC)
#  define UPGRADE_EXPORT
#elif defined(UPGRADE_LIBRARY)
#  define UPGRADE_EXPORT Q_DECL_EXPORT
#else
#  define UPGRADE_EXPORT Q_DECL_IMPORT
#endif

#endif
