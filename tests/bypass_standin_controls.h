// The controls of our stand-ins for the kernel-bypass stacks, for the tests
// that drive them. A build against the vendor's libraries has no such
// controls: there kZfStandin / kEfviStandin are false, the controls do
// nothing, and the tests that depend on them skip (ORVO_REQUIRE_*_STANDIN).
#ifndef ORVO_TESTS_BYPASS_STANDIN_CONTROLS_H
#define ORVO_TESTS_BYPASS_STANDIN_CONTROLS_H

#include <cstddef>

#include "transport/efvi_layer.h"
#include "transport/zf_layer.h"

#if defined(ORVO_HAVE_TCPDIRECT)
constexpr bool kZfStandin = false;
inline void zfStandinSetRxSplit(const std::size_t*, std::size_t) {}
inline void zfStandinFailStackAllocs(unsigned) {}
inline bool zfStandinInitialised() {
    return true;
}
inline unsigned long zfStandinMisuseCount() {
    return 0;
}
inline unsigned long zfStandinOutstandingMessages() {
    return 0;
}
inline unsigned long zfStandinConnects() {
    return 0;
}
#else
constexpr bool kZfStandin = true;
#endif

#if defined(ORVO_HAVE_EFVI)
constexpr bool kEfviStandin = false;
constexpr unsigned kEfStandinOtherEvent = 0xFF;
inline void efStandinRefuseCutThrough(unsigned) {}
inline void efStandinHoldCompletions(bool) {}
inline void efStandinCompletionKinds(const unsigned*, std::size_t) {}
inline unsigned long efStandinFramesSent() {
    return 0;
}
#else
constexpr bool kEfviStandin = true;
#endif

#define ORVO_REQUIRE_ZF_STANDIN() \
    if (!kZfStandin) GTEST_SKIP() << "needs the stand-in TCPDirect stack and its controls"
#define ORVO_REQUIRE_EFVI_STANDIN() \
    if (!kEfviStandin) GTEST_SKIP() << "needs the stand-in ef_vi layer and its controls"

#endif
