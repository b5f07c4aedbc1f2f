#pragma once
// Small UTF-8 helpers shared by the request decoder, the error encoder, the
// GBK decoder and the lower-casing of names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qh::utf8 {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence that starts at p (1 to 4), or 0
// when the bytes at p do not start one: overlong forms, encoded surrogates,
// code points above U+10FFFF, stray continuation bytes and sequences cut off
// by `end` are all refused.
inline size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    const ptrdiff_t avail = end - p;
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
        return avail >= 2 && cont(p[1]) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (avail < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
    }
    return 0;
}

// The code point of the n-byte sequence at p, which sequenceLength has
// already found well-formed: the lead byte's payload bits, then six bits from
// each continuation byte.
inline char32_t decode(const unsigned char* p, size_t n) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = p[0] & kLeadMask[n];
    for (size_t i = 1; i < n; ++i) cp = cp << 6 | (p[i] & 0x3F);
    return cp;
}

// Writes the UTF-8 form of a scalar value (callers never pass surrogates) at
// d and returns the end of what it wrote.
inline char* encode(char32_t cp, char* d) {
    if (cp < 0x80) {
        *d++ = char(cp);
    } else if (cp < 0x800) {
        *d++ = char(0xC0 | (cp >> 6));
        *d++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *d++ = char(0xE0 | (cp >> 12));
        *d++ = char(0x80 | ((cp >> 6) & 0x3F));
        *d++ = char(0x80 | (cp & 0x3F));
    } else {
        *d++ = char(0xF0 | (cp >> 18));
        *d++ = char(0x80 | ((cp >> 12) & 0x3F));
        *d++ = char(0x80 | ((cp >> 6) & 0x3F));
        *d++ = char(0x80 | (cp & 0x3F));
    }
    return d;
}

inline void append(std::string& out, char32_t cp) {
    char buf[4];
    out.append(buf, size_t(encode(cp, buf) - buf));
}

// Word-at-a-time tests on eight bytes loaded from memory (little-endian: the
// first byte is the lowest). Each returns a non-zero value when at least one
// of the eight bytes matches, with the high bit of each flagged byte set.
// Borrows run from low bytes to high ones only, so the lowest flagged byte is
// always a true match; bytes above it may be flagged falsely.
inline uint64_t load8(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t anyHighBit(uint64_t w) {
    return w & kHighs;
}
// Some byte below n (n at most 0x80).
inline uint64_t anyLess(uint64_t w, unsigned n) {
    return (w - kOnes * n) & ~w & kHighs;
}
// Some byte equal to b.
inline uint64_t anyEqual(uint64_t w, unsigned char b) {
    const uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
}

// Pointer to the first byte at or after p that is not ASCII (or end).
inline const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8 && !anyHighBit(load8(p))) p += 8;
    while (p < end && *p < 0x80) ++p;
    return p;
}

}  // namespace qh::utf8
