#pragma once
// What every fuzz target shares: fuzz bytes turned into the UTF-16 units a Windows std::wstring holds,
// and a check that aborts with a message, so a broken property is a crash the fuzzer keeps.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Aborts naming the property; libFuzzer then saves the input as a crash artifact.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzzinput {

// The pieces joined with the separator between them: the inverse of splitText.
inline std::wstring join(const std::vector<std::wstring>& pieces, std::wstring_view separator) {
    std::wstring text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) text += separator;
        text += pieces[i];
    }
    return text;
}


// UTF-8 sequences give their code point (encoded surrogates included, so lone surrogates occur); a
// code point above U+FFFF gives a surrogate pair, as on Windows, whatever the width of wchar_t here;
// a byte that starts no valid sequence gives U+DC00 + byte. Every unit 0..0xFFFF is reachable, and
// seed files stay readable text.
inline std::wstring units(const uint8_t* data, size_t size) {
    std::wstring text;
    text.reserve(size);
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = data[i];
        size_t length = 0;
        uint32_t point = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, point = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, point = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, point = lead & 0x07u, least = 0x10000;
        }
        bool valid = length != 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((data[i + k] & 0xC0u) != 0x80u) valid = false;
            point = (point << 6) | (data[i + k] & 0x3Fu);
        }
        if (valid && (point < least || point > 0x10FFFF)) valid = false;
        if (!valid) {
            text.push_back(static_cast<wchar_t>(0xDC00u + lead));
            ++i;
            continue;
        }
        if (point > 0xFFFF) {
            point -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800u + (point >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00u + (point & 0x3FFu)));
        } else {
            text.push_back(static_cast<wchar_t>(point));
        }
        i += length;
    }
    return text;
}

inline bool startsWith(std::wstring_view text, std::wstring_view head) {
    return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

inline bool endsWith(std::wstring_view text, std::wstring_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace fuzzinput
