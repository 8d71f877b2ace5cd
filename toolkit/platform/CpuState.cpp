// Clearing and reading the upper halves of the vector registers, on x86-64 processors with AVX.
#include "toolkit/platform/CpuState.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TK_CPU_STATE_GNU 1
#elif defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#define TK_CPU_STATE_MSVC 1
#endif

namespace tk::platform {

#if defined(TK_CPU_STATE_GNU) || defined(TK_CPU_STATE_MSVC)

namespace {

// XSAVE state components: 2 the upper halves of YMM0-15, 6 the upper halves of ZMM0-15.
constexpr std::uint64_t kUpperHalves = (1u << 2) | (1u << 6);

struct Features {
    bool avx = false;    // the processor has AVX and the system saves its state
    bool xinuse = false; // XGETBV with ECX=1 reports the components in use
};

#if defined(TK_CPU_STATE_GNU)
void cpuid(unsigned leaf, unsigned subleaf, unsigned (&r)[4])
{
    __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
}

std::uint64_t xgetbv(unsigned index)
{
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// Compiled as AVX code on its own, so that the rest of the build stays plain x86-64.
__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}
#else
void cpuid(unsigned leaf, unsigned subleaf, unsigned (&r)[4])
{
    int regs[4];
    __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<unsigned>(regs[i]);
}

std::uint64_t xgetbv(unsigned index)
{
    return _xgetbv(index);
}

void zeroUpper()
{
    _mm256_zeroupper();
}
#endif

Features detect()
{
    unsigned r[4] = {};
    cpuid(0, 0, r);
    const unsigned maxLeaf = r[0];
    if (maxLeaf < 1)
        return {};
    cpuid(1, 0, r);
    constexpr unsigned kOsXsave = 1u << 27;
    constexpr unsigned kAvx = 1u << 28;
    if ((r[2] & kOsXsave) == 0 || (r[2] & kAvx) == 0)
        return {};
    // The system must save the SSE and AVX state on a switch, or AVX instructions fault.
    if ((xgetbv(0) & 0x6) != 0x6)
        return {};
    Features f;
    f.avx = true;
    if (maxLeaf >= 0xD) {
        cpuid(0xD, 1, r);
        f.xinuse = (r[0] & (1u << 2)) != 0;
    }
    return f;
}

const Features& features()
{
    static const Features f = detect();
    return f;
}

} // namespace

void clearUpperVectorState()
{
    if (features().avx)
        zeroUpper();
}

VectorState upperVectorState()
{
    if (!features().xinuse)
        return VectorState::Unknown;
    return (xgetbv(1) & kUpperHalves) != 0 ? VectorState::Dirty : VectorState::Clean;
}

#else

void clearUpperVectorState()
{
}

VectorState upperVectorState()
{
    return VectorState::Unknown;
}

#endif

} // namespace tk::platform
