#pragma once

// Memory for a large array of bytes that is written once, front to back, and then read.

#include <cstddef>
#include <memory>

namespace fernwick::modules {

namespace detail {

    // Frees a LargeArray: a mapping of `mappedLength` bytes, or an ordinary array when that is 0.
    struct LargeArrayRelease {
        std::size_t mappedLength = 0;
        void operator()(char* bytes) const;
    };

}

using LargeArray = std::unique_ptr<char[], detail::LargeArrayRelease>;

// Room for `size` bytes that the caller is about to fill, not cleared. An array of megabytes gets
// a mapping of its own backed by huge pages where the kernel has them, with all its pages provided
// at once: touching hundreds of megabytes page by page costs more than encoding them. Throws
// std::bad_alloc when there is no memory, as new does.
[[nodiscard]] LargeArray allocateLargeArray(std::size_t size);

}
