#include "modules/upload/LargeArray.h"

#include <sys/mman.h>

namespace fernwick::modules {

namespace {

    // From this size on an array gets a mapping of its own. Below it the allocator's pages are
    // touched anyway and a mapping would only cost system calls.
    constexpr std::size_t mappingThreshold = std::size_t { 2 } << 20;

}

void detail::LargeArrayRelease::operator()(char* bytes) const
{
    if (mappedLength > 0)
        ::munmap(bytes, mappedLength);
    else
        std::default_delete<char[]>()(bytes);
}

LargeArray allocateLargeArray(std::size_t size)
{
    if (size >= mappingThreshold) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            // Only a hint: without transparent huge pages the mapping works with small ones.
            ::madvise(mapped, size, MADV_HUGEPAGE);
            // Every array is filled right after it is made: the kernel provides all its pages in
            // one call instead of one trap per page as the filling reaches it (on a virtual
            // machine a trap costs microseconds). Also only a hint: a kernel without it, or short
            // of memory now, leaves the pages to be provided as they are touched.
            ::madvise(mapped, size, MADV_POPULATE_WRITE);
            return LargeArray(static_cast<char*>(mapped), detail::LargeArrayRelease { size });
        }
        // No mapping to be had: the allocator below fails the same way or finds room elsewhere.
    }
    return LargeArray(std::make_unique_for_overwrite<char[]>(size).release());
}

}
