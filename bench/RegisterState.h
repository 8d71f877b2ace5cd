// The state of the upper halves of the YMM registers, which the benchmarks put in a known state
// before they time the generator's loops. The project's loops are legacy-SSE code; while a routine
// that ran 256-bit code without a vzeroupper at its end has left an upper half in use ("dirty"),
// every SSE instruction after it may pay a transition penalty. Clean is the state after a
// vzeroupper; dirty is one upper half set, as such a routine leaves it.
//
// x86 only, and only where the CPU and the system run AVX code; without AVX the upper halves
// cannot be in use, every state is clean and a dirty one cannot be made.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define BENCH_REGISTER_STATE_X86 1
#endif

namespace bench {

enum class UpperState {
    AsBuilt, // whatever the code before left
    Clean,   // after a vzeroupper
    Dirty,   // an upper half set
};

inline const char* upperStateName(UpperState s)
{
    switch (s) {
    case UpperState::AsBuilt:
        return "as built";
    case UpperState::Clean:
        return "clean";
    case UpperState::Dirty:
        return "dirty";
    }
    return "";
}

// What this machine allows.
struct RegisterStates {
    bool avx = false;        // the CPU has AVX and the system saves its registers
    bool inUseVisible = false; // XGETBV with ECX = 1 tells whether the upper halves are in use
};

inline RegisterStates registerStates()
{
    RegisterStates r;
#ifdef BENCH_REGISTER_STATE_X86
    __builtin_cpu_init();
    // GCC's check of "avx" includes the system's support: XCR0 enables the YMM state.
    r.avx = __builtin_cpu_supports("avx");
    unsigned a = 0, b = 0, c = 0, d = 0;
    r.inUseVisible = r.avx && __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & (1u << 2)) != 0;
#endif
    return r;
}

// Whether the upper halves are in use (bit 2 of XINUSE); call only where inUseVisible.
inline bool upperHalvesInUse()
{
#ifdef BENCH_REGISTER_STATE_X86
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4u) != 0;
#else
    return false;
#endif
}

// Calls only where avx. The code around them uses no upper half, so nothing else is lost.
inline void cleanUpperHalves()
{
#ifdef BENCH_REGISTER_STATE_X86
    asm volatile("vzeroupper");
#endif
}

inline void dirtyUpperHalves()
{
#ifdef BENCH_REGISTER_STATE_X86
    // All ones in ymm15, both halves: a compare whose predicate is always true.
    asm volatile("vcmpps $15, %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
#endif
}

// Puts the upper halves in `s` (AsBuilt leaves them); false where this machine cannot.
inline bool putUpperHalves(UpperState s, const RegisterStates& machine)
{
    if (s == UpperState::AsBuilt)
        return true;
    if (!machine.avx)
        return s == UpperState::Clean; // nothing can be in use without AVX
    if (s == UpperState::Clean)
        cleanUpperHalves();
    else
        dirtyUpperHalves();
    return true;
}

// Whether the upper halves are still in `s`, as far as this machine shows; true where it cannot
// tell (and for AsBuilt).
inline bool stillInState(UpperState s, const RegisterStates& machine)
{
    if (s == UpperState::AsBuilt || !machine.inUseVisible)
        return true;
    return upperHalvesInUse() == (s == UpperState::Dirty);
}

} // namespace bench
