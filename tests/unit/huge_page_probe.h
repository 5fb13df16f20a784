// What /proc says about huge pages, for the tests of the ring's memory.
//
// The pool's free count is machine-wide: another test process may reserve
// pages for a moment (stage_huge_pages_test raises nr_hugepages), so a test
// that reads it first and allocates afterwards can be misled. A test asks
// instead, after its allocation, whether this process now holds huge pages:
// that answer cannot change under it.
#ifndef ORVO_TESTS_HUGE_PAGE_PROBE_H
#define ORVO_TESTS_HUGE_PAGE_PROBE_H

#include <fstream>
#include <string>

namespace huge_page_probe {

// The number after `key` in a "key: value" file, or -1.
inline long ReadField(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string word;
    long value = -1;
    while (in >> word) {
        if (word == key && in >> value) return value;
        in.ignore(4096, '\n');
    }
    return -1;
}

// Free pages in the machine's pool.
inline long PoolFree() {
    return ReadField("/proc/meminfo", "HugePages_Free:");
}

// Huge pages this process has touched, in kB (-1 when the kernel does not
// say).
inline long OwnKb() {
    return ReadField("/proc/self/status", "HugetlbPages:");
}

}  // namespace huge_page_probe

#endif
