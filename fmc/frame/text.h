// Bounded text helpers shared by every subsystem of the flight management
// gauge. Every write into a fixed buffer goes through these, so no text can
// run past its array whatever a database, a plan file or the pilot hands in.
#pragma once

#include <cstddef>
#include <cstring>

// Copies `src` into `dst` of `size` bytes, cutting it to size - 1 characters.
// The whole destination is cleared first, so no old characters survive behind
// the new terminator.
inline void copy_text(char* dst, size_t size, const char* src) {
    if (size == 0) return;
    size_t n = strnlen(src, size - 1);
    memmove(dst, src, n);
    memset(dst + n, 0, size - n);
}

template <size_t N>
inline void copy_text(char (&dst)[N], const char* src) { copy_text(dst, N, src); }

// Empties a text: the whole buffer becomes NULs.
template <size_t N>
inline void clear_text(char (&dst)[N]) { memset(dst, 0, N); }

// White space between the words of the gauge's data files: blank, tab, line
// end, vertical tab, form feed, carriage return (so CRLF files read like LF
// files). Takes a character as unsigned char, or what fgetc returned.
inline bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The whole number a value is shown as: truncated toward zero. Values an int
// cannot hold (or NaN from the simulator) show as 0 rather than reaching an
// undefined conversion.
inline int shown_integer(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

inline bool text_empty(const char* s) { return s[0] == '\0'; }
inline bool text_equal(const char* a, const char* b) { return strcmp(a, b) == 0; }

// Bounded printf-style formatting, standing in for the platform's formatting
// call: integer conversions (%d %i %u %x %X %c with flags '-', '0', width and
// precision, and the 'l' size) and text (%s with width and precision), never
// floating point. At most size - 1 characters are written, always terminated.
// Returns the number of characters written.
int format_text(char* dst, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

template <size_t N, typename... Args>
inline int format_into(char (&dst)[N], const char* format, Args... args) {
    return format_text(dst, N, format, args...);
}
