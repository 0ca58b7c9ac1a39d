#include "book/pagehint.h"

void PageHint::adviseLargePages(void *, std::size_t)
{
}
