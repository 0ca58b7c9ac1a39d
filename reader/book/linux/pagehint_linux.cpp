#include "book/pagehint.h"

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdint>

namespace {

constexpr std::uintptr_t kLargePage = 2u << 20;
// What an allocation's own bookkeeping may take before and after a buffer.
constexpr std::uintptr_t kBookkeeping = 4096;

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

} // namespace

void PageHint::adviseLargePages(void *data, std::size_t bytes)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const auto end = start + bytes;
    // The large pages that the buffer lies within, whole at an end that
    // comes so close to one's edge that only bookkeeping lies beyond it, as
    // with a buffer of roundedSize(); else those the buffer fills alone.
    std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (start % kLargePage < kBookkeeping)
        first = start & ~(kLargePage - 1);
    std::uintptr_t last = end & ~(kLargePage - 1);
    if (kLargePage - end % kLargePage < kBookkeeping)
        last += kLargePage;
    if (last <= first)
        return;
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    // The allocation has already written its bookkeeping, and the string
    // its closing zero, into the first and the last of them, which made
    // them small pages before the advice came: they are made large now.
    if (first < start)
        madvise(reinterpret_cast<void *>(first), kLargePage, MADV_COLLAPSE);
    if (last > end && last - kLargePage > first)
        madvise(reinterpret_cast<void *>(last - kLargePage), kLargePage, MADV_COLLAPSE);
}

void PageHint::keepLargeBuffersMapped()
{
#ifdef __GLIBC__
    // A buffer with a mapping of its own is aligned by the system to large
    // pages when its size is a whole number of them. A fixed threshold
    // stops glibc from raising it when such a buffer is freed.
    mallopt(M_MMAP_THRESHOLD, int(kLargePage / 2));
#endif
}

std::size_t PageHint::roundedSize(std::size_t bytes)
{
    if (bytes < kLargePage / 2)
        return bytes;
    return ((bytes + kBookkeeping + kLargePage - 1) & ~(kLargePage - 1)) - kBookkeeping;
}
