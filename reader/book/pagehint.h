#ifndef PAGEHINT_H
#define PAGEHINT_H

#include <cstddef>

// A hint that a large buffer about to be filled will be used as a whole, so
// the system may back it with large pages: a book's text is tens of
// megabytes, and setting up that memory 4 KiB at a time costs more than
// decoding into it. Without support for such pages this does nothing.
class PageHint
{
public:
    static void adviseLargePages(void *data, std::size_t bytes);

    // A size of at least bytes for a buffer to be advised: allocated whole
    // at that size, its memory then fills whole large pages, which the
    // system hands out aligned to them, so that no part of it at either end
    // is left to small pages. Bookkeeping of the allocation must stay below
    // 4 KiB. Small sizes stay as they are.
    static std::size_t roundedSize(std::size_t bytes);
};

#endif
