/*
 * Gives no page advice; roundedSize returns sizes unchanged.
 */
#include "book/pagehint.h"

void PageHint::adviseLargePages(void *, std::size_t)
{
}

void PageHint::keepLargeBuffersMapped()
{
}

std::size_t PageHint::roundedSize(std::size_t bytes)
{
    return bytes;
}
