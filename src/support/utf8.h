#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// UTF-8 helpers. Every cut falls on a character boundary; a byte that does not
// start a valid sequence counts as one character of its own.
namespace support::utf8 {

inline constexpr char32_t kInvalid = 0xFFFD;

struct Decoded {
    char32_t cp;
    size_t len;  // bytes taken, at least 1 when i < s.size()
};

// Decodes the character that starts at byte i (i < s.size()). An invalid
// sequence gives kInvalid with a length of 1.
Decoded DecodeAt(std::string_view s, size_t i);

std::string Encode(char32_t cp);

// Number of characters.
size_t Count(std::string_view s);

// The first n characters of s.
std::string_view Cut(std::string_view s, size_t n);

// The first character of s as a text of its own; empty for an empty text, the
// single byte when the text does not start with valid UTF-8.
std::string_view First(std::string_view s);

// s with its first character upper-cased (Unicode simple case mapping).
std::string UpperFirst(std::string_view s);

char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);

// Equality under simple Unicode case folding.
bool EqualFold(std::string_view a, std::string_view b);

// Unicode white space: the ASCII blanks, U+0085, U+00A0 and the space separators.
bool IsSpace(char32_t cp);

// s without its leading and trailing white space (IsSpace).
std::string_view TrimSpace(std::string_view s);

}  // namespace support::utf8
