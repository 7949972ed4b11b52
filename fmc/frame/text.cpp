// Bounded printf-style formatting for the screen lines and readouts.
//
// Accepted format: ordinary characters are copied; a conversion is
//   '%' [flags '-' '0' '+' ' '] [width digits] ['.' precision digits]
//       [size 'l' or 'h'] conversion
// with the conversions d i u x X c s and %% (a literal percent sign). Floating
// point is not accepted: the gauge shows numbers as integers it has truncated
// itself. An unknown conversion is copied as written. Width and precision are
// bounded by the destination anyway, so a large width cannot run past it.
//
// Every character goes through one bounded writer: at most size - 1
// characters land in the destination and it is always terminated.
#include "fmc/frame/text.h"

#include <cstdarg>
#include <cstdint>

namespace {

// Writes into dst[0 .. size-2], counting what it wrote and dropping the rest.
struct BoundedWriter {
    char* dst;
    size_t size;
    size_t used;

    void put(char c) {
        if (used + 1 < size) dst[used++] = c;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) put(c);
    }
};

struct Spec {
    bool left = false;      // '-': pad on the right
    bool zero = false;      // '0': pad numbers with zeros
    bool plus = false;      // '+': sign on positive numbers
    bool space = false;     // ' ': blank in place of a plus sign
    int width = 0;
    int precision = -1;     // -1: none given
};

// Digits of a value, least significant first. 32 holds any 64-bit value in any
// base from 8 up.
int to_digits(uint64_t value, unsigned base, bool upper, char (&digits)[32]) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0 && n < 32);
    return n;
}

void put_integer(BoundedWriter& out, const Spec& spec, uint64_t magnitude, bool negative,
                 unsigned base, bool upper) {
    char digits[32];
    int count = to_digits(magnitude, base, upper, digits);
    // A precision of 0 prints no digit for the value 0, as C does.
    if (spec.precision == 0 && magnitude == 0) count = 0;

    char sign = 0;
    if (negative) sign = '-';
    else if (spec.plus) sign = '+';
    else if (spec.space) sign = ' ';

    int zeros = spec.precision > count ? spec.precision - count : 0;
    int body = count + zeros + (sign ? 1 : 0);
    int pad = spec.width > body ? spec.width - body : 0;
    // Zero padding applies only when right-aligned and no precision is given.
    if (spec.zero && !spec.left && spec.precision < 0) {
        zeros += pad;
        pad = 0;
    }

    if (!spec.left) out.repeat(' ', pad);
    if (sign) out.put(sign);
    out.repeat('0', zeros);
    for (int i = count - 1; i >= 0; --i) out.put(digits[i]);
    if (spec.left) out.repeat(' ', pad);
}

void put_text(BoundedWriter& out, const Spec& spec, const char* text) {
    if (text == nullptr) text = "";
    size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    int pad = spec.width > static_cast<int>(length) ? spec.width - static_cast<int>(length) : 0;
    if (!spec.left) out.repeat(' ', pad);
    for (size_t i = 0; i < length; ++i) out.put(text[i]);
    if (spec.left) out.repeat(' ', pad);
}

// Reads a run of decimal digits, saturating well below int overflow.
int read_number(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000) value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

} // namespace

int format_text(char* dst, size_t size, const char* format, ...) {
    if (dst == nullptr || size == 0) return 0;
    BoundedWriter out{dst, size, 0};

    va_list args;
    va_start(args, format);
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        const char* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '0') spec.zero = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else break;
        }
        spec.width = read_number(p);
        if (*p == '.') {
            ++p;
            spec.precision = read_number(p);
        }
        bool is_long = false;
        if (*p == 'l') {
            is_long = true;
            ++p;
        } else if (*p == 'h') {
            ++p;
        }

        switch (*p) {
        case 'd':
        case 'i': {
            long long v = is_long ? va_arg(args, long) : va_arg(args, int);
            bool negative = v < 0;
            uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            put_integer(out, spec, magnitude, negative, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint64_t v = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
            unsigned base = *p == 'u' ? 10 : 16;
            Spec unsigned_spec = spec;
            unsigned_spec.plus = unsigned_spec.space = false;
            put_integer(out, unsigned_spec, v, false, base, *p == 'X');
            break;
        }
        case 'c': {
            char c[2] = {static_cast<char>(va_arg(args, int)), '\0'};
            Spec char_spec = spec;
            char_spec.precision = -1;
            // A NUL character ends the text at this point, as it would in
            // the terminated result.
            if (c[0] == '\0') goto finished;
            put_text(out, char_spec, c);
            break;
        }
        case 's':
            put_text(out, spec, va_arg(args, const char*));
            break;
        case '%':
            out.put('%');
            break;
        default:
            // Unknown or truncated conversion: copy it as written.
            for (const char* q = start; q <= p && *q != '\0'; ++q) out.put(*q);
            if (*p == '\0') goto finished;
            break;
        }
        ++p;
    }
finished:
    va_end(args);
    dst[out.used] = '\0';
    return static_cast<int>(out.used);
}
