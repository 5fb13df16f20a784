// The pause of every spinning wait in the library: tells the core that the
// thread spins (on x86 the pause instruction: the loop's exit is not
// mis-speculated, and a sibling hyper-thread gets the core's pipeline).
#ifndef ORVO_CPU_RELAX_H
#define ORVO_CPU_RELAX_H

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

#endif  // ORVO_CPU_RELAX_H
