// Memory of the rings and payload areas: huge pages when the system provides
// them, a 4096-aligned heap block otherwise.
#include "pipeline/api_disruptor_base.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void* heapBlock(std::size_t length) {
    void* block = nullptr;
    if (posix_memalign(&block, kRingAlignment, length) != 0) return nullptr;
    std::memset(block, 0, length);
    return block;
}

// The system's default huge page size ("Hugepagesize:" of /proc/meminfo,
// in kB); 2 MiB when it cannot be read.
std::size_t readHugePageSize() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kilobytes = 0;
    while (meminfo >> key) {
        if (key == "Hugepagesize:" && meminfo >> kilobytes && kilobytes > 0) return kilobytes * 1024;
        meminfo.ignore(4096, '\n');
    }
    return std::size_t{2} << 20;
}

}  // namespace

std::size_t ring_huge_page_length(std::size_t length) {
    static const std::size_t pageSize = readHugePageSize();
    return (length + pageSize - 1) / pageSize * pageSize;
}

void* ring_memory_acquire(bool& isMalloc, std::size_t mapLength, std::size_t heapLength, const char* failurePrefix) {
    if (isMalloc) return heapBlock(heapLength);
    // The kernel maps whole huge pages, and munmap refuses a length that is
    // not a multiple of the huge page size: map and unmap the rounded length.
    void* mapping = mmap(nullptr, ring_huge_page_length(mapLength), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (mapping != MAP_FAILED) {
        std::memset(mapping, 0, mapLength);
        return mapping;
    }
    if (failurePrefix != nullptr) perror(failurePrefix);
    isMalloc = true;
    return heapBlock(heapLength);
}

bool ring_memory_release(void* block, bool isMalloc, std::size_t mapLength) {
    if (block == nullptr) return true;
    if (isMalloc) {
        free(block);
        return true;
    }
    return munmap(block, ring_huge_page_length(mapLength)) == 0;
}
