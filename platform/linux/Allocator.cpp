#include "platform/linux/Allocator.h"

#include <malloc.h>

namespace fernwick::platform {

void useOneHeapForAllThreads() { mallopt(M_ARENA_MAX, 1); }

}
