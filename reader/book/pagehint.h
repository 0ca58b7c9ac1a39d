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
};

#endif
