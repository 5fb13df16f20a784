// Memory of the rings and payload areas: huge pages when the system provides
// them, a 4096-aligned heap block otherwise.
#include "api_disruptor_base.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const yield_t__ g_ring_yield = {{0, 1}, {}};

namespace {

void* heap_block(std::size_t length) {
    void* block = nullptr;
    if (posix_memalign(&block, kRingAlignment, length) != 0) return nullptr;
    std::memset(block, 0, length);
    return block;
}

}  // namespace

void* ring_memory_acquire(bool& isMalloc, std::size_t mapLength, std::size_t heapLength, const char* failurePrefix) {
    if (isMalloc) return heap_block(heapLength);
    void* mapping = mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (mapping != MAP_FAILED) {
        std::memset(mapping, 0, mapLength);
        return mapping;
    }
    if (failurePrefix != nullptr) perror(failurePrefix);
    isMalloc = true;
    return heap_block(heapLength);
}

bool ring_memory_release(void* block, bool isMalloc, std::size_t mapLength) {
    if (block == nullptr) return true;
    if (isMalloc) {
        free(block);
        return true;
    }
    return munmap(block, mapLength) == 0;
}
