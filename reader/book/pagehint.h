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

    // Makes the C library give every buffer from half a large page up a
    // mapping of its own, for the life of the process. glibc does so only
    // until the first such buffer is freed; after that it serves buffers up
    // to that size from its heap, aligned to nothing, and no book that
    // follows gets large pages. Called once, first thing in main().
    static void keepLargeBuffersMapped();

    // A size of at least bytes for a buffer to be advised: allocated whole
    // at that size, its memory then fills whole large pages, which the
    // system hands out aligned to them, so that no part of it at either end
    // is left to small pages, where keepLargeBuffersMapped() was called.
    // Bookkeeping of the allocation must stay below 4 KiB. Small sizes stay
    // as they are.
    static std::size_t roundedSize(std::size_t bytes);
};

#endif
