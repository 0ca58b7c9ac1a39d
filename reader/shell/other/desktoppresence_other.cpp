#include "shell/desktoppresence.h"

// No desktop here that a program could ask to leave its window out of the
// task bar or show it on every workspace.

void DesktopPresence::markUnmappedWindow()
{
}

void DesktopPresence::askWindowManager(bool, bool)
{
}
