#include "installutf8scope.h"

// Elsewhere the archive reader keeps names as wide text and hands them out
// as UTF-8 without going through the locale.
InstallUtf8Scope::InstallUtf8Scope() = default;

InstallUtf8Scope::~InstallUtf8Scope() = default;
