/*
 * Searches UTF-16 text for a needle by testing its first and last code units, and compares the
 * middle only where both match. indexIn settles the edge cases and computes `end`, the bound on
 * start positions that the search functions rely on without checking it again. On x86-64 the
 * search runs from wide to narrow: findAvx2 passes its remaining positions to findSse2, which
 * passes its own to findScalar. Other builds use Qt's search.
 */
#include "application/SubstringFinder.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MIVORA_FINDER_X86 1
#include <immintrin.h>
#endif

namespace {

bool middleMatches(const char16_t* at, const char16_t* needle, qsizetype size) {
    // With one code unit the range would start past its own end, so short needles must return
    // before std::equal.
    return size <= 2 || std::equal(needle + 1, needle + size - 1, at + 1);
}

qsizetype findScalar(const char16_t* text, qsizetype end, qsizetype from, const char16_t* needle, qsizetype size) {
    const char16_t first = needle[0];
    const char16_t last = needle[size - 1];
    for (qsizetype i = from; i < end; ++i) {
        if (text[i] == first && text[i + size - 1] == last && middleMatches(text + i, needle, size)) return i;
    }
    return -1;
}

#ifdef MIVORA_FINDER_X86

// Each equal 16-bit lane sets two adjacent bits of the mask.
template <typename Mask>
qsizetype firstVerified(Mask mask, qsizetype base, const char16_t* text, const char16_t* needle, qsizetype size) {
    while (mask != 0) {
        // Two mask bits stand for one position, hence the halving: a lowest set bit of 4 means
        // lane 2, so `base` + 2.
        const qsizetype at = base + (std::countr_zero(mask) >> 1);
        if (middleMatches(text + at, needle, size)) return at;
        // Each line clears one bit; both are needed to drop the rejected lane.
        mask &= mask - 1;
        mask &= mask - 1;
    }
    return -1;
}

qsizetype findSse2(const char16_t* text, qsizetype end, qsizetype from, const char16_t* needle, qsizetype size) {
    const __m128i first = _mm_set1_epi16(short(needle[0]));
    const __m128i last = _mm_set1_epi16(short(needle[size - 1]));
    qsizetype i = from;
    for (; i + 8 <= end; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // The furthest unit read is i + size + 6; with i + 8 <= end that is at most the text's
        // last unit.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + size - 1));
        const auto mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        if (mask == 0) continue;
        const qsizetype at = firstVerified(mask, i, text, needle, size);
        if (at >= 0) return at;
    }
    return findScalar(text, end, i, needle, size);
}

__attribute__((target("avx2"))) inline unsigned maskAvx2(const char16_t* text, qsizetype i, qsizetype size,
                                                         __m256i first, __m256i last) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    // First and last are the same unit here, so a second load would add nothing.
    if (size == 1) return unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, first)));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + size - 1));
    return unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, last))));
}

__attribute__((target("avx2"))) qsizetype findAvx2(const char16_t* text, qsizetype end, qsizetype from,
                                                   const char16_t* needle, qsizetype size) {
    const __m256i first = _mm256_set1_epi16(short(needle[0]));
    const __m256i last = _mm256_set1_epi16(short(needle[size - 1]));
    qsizetype i = from;
    // Two blocks a step: one test of both masks passes over most of the text.
    for (; i + 32 <= end; i += 32) {
        const unsigned low = maskAvx2(text, i, size, first, last);
        const unsigned high = maskAvx2(text, i + 16, size, first, last);
        if ((low | high) == 0) continue;
        // The lower block is verified first, so that the earliest position wins.
        qsizetype at = firstVerified(low, i, text, needle, size);
        if (at < 0) at = firstVerified(high, i + 16, text, needle, size);
        if (at >= 0) return at;
    }
    for (; i + 16 <= end; i += 16) {
        const unsigned mask = maskAvx2(text, i, size, first, last);
        if (mask == 0) continue;
        const qsizetype at = firstVerified(mask, i, text, needle, size);
        if (at >= 0) return at;
    }
    // Fewer than 16 positions are left, starting at `i`.
    return findSse2(text, end, i, needle, size);
}

using FindFunction = qsizetype (*)(const char16_t*, qsizetype, qsizetype, const char16_t*, qsizetype);

FindFunction bestFind() {
    // The processor is asked once, on the first call; findAvx2 must not run where AVX2 is missing.
    static const FindFunction chosen = __builtin_cpu_supports("avx2") ? findAvx2 : findSse2;
    return chosen;
}

#endif

}  // namespace

SubstringFinder::SubstringFinder(QStringView needle) : m_needle(needle) {}

qsizetype SubstringFinder::indexIn(QStringView text, qsizetype from) const {
    from = std::max<qsizetype>(from, 0);
    const qsizetype size = m_needle.size();
    // An empty needle is found at `from` itself, even just past the last unit.
    if (size == 0) return from <= text.size() ? from : -1;
    // Positions below `end` leave room for the whole needle.
    const qsizetype end = text.size() - size + 1;
    // A needle longer than the text also ends here: 5 units and a needle of 7 give an `end` of -1.
    if (from >= end) return -1;
#ifdef MIVORA_FINDER_X86
    return bestFind()(text.utf16(), end, from, m_needle.utf16(), size);
#else
    return text.indexOf(m_needle, from);
#endif
}
