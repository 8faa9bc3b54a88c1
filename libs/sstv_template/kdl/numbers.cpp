/*
 * Turns the text of a number into a signed 64-bit integer or a double, throwing Refusal at the
 * first thing that does not fit. read_number strips the sign and picks the radix; prefixed
 * integers go straight to read_magnitude, while decimals are first measured piece by piece to tell
 * integers from floats. The sign stays apart until the end, so the digit readers work on unsigned
 * text only.
 */
#include "sstv_template/kdl/numbers.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "sstv_template/kdl/cursor.hpp"

namespace tessaron::tmpl::kdl {
namespace {

// A character that is no digit keeps the value `radix` and so gives -1, as does a digit too large
// for the radix, such as `8` in octal.
int digit_value(char c, int radix) {
    int value = radix;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < radix ? value : -1;
}

// Digits of `radix` with `_` anywhere but first, as the magnitude they spell; refuses anything longer
// than 64 bits.
std::uint64_t read_magnitude(std::string_view digits, int radix) {
    // Refuses a bare prefix such as `0x`, whose digits are empty, and a leading separator as in
    // `0x_1`.
    require(!digits.empty() && digit_value(digits.front(), radix) >= 0);
    std::uint64_t magnitude = 0;
    const auto base = static_cast<std::uint64_t>(radix);
    for (const char c : digits) {
        if (c == '_') {
            continue;
        }
        const int digit = digit_value(c, radix);
        require(digit >= 0);
        const auto value = static_cast<std::uint64_t>(digit);
        // Tested before multiplying, because unsigned arithmetic would wrap silently. In radix 16
        // with digit 15 the limit is 2^60 - 1, so sixteen `f` digits still pass and a seventeenth
        // is refused.
        require(magnitude <= (std::numeric_limits<std::uint64_t>::max() - value) / base);
        magnitude = magnitude * base + value;
    }
    return magnitude;
}

// The negative range reaches one further than the positive: -9223372036854775808 is accepted,
// 9223372036854775808 is not. That one magnitude is returned as the minimum directly, since
// negating it as an int64_t would overflow.
std::int64_t apply_sign(std::uint64_t magnitude, bool negative) {
    constexpr auto LARGEST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        require(magnitude <= LARGEST + 1);
        return magnitude == LARGEST + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    require(magnitude <= LARGEST);
    return static_cast<std::int64_t>(magnitude);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A digit followed by digits and `_`; returns how many characters it spans, 0 when there is none.
std::size_t decimal_digits_length(std::string_view text) {
    if (text.empty() || !is_digit(text.front())) {
        return 0;
    }
    std::size_t length = 1;
    while (length < text.size() && (is_digit(text[length]) || text[length] == '_')) {
        ++length;
    }
    return length;
}

// from_chars knows no `_`, so the separators are dropped first. It reports a value out of a
// double's range as an error.
double read_float(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (c != '_') {
            plain.push_back(c);
        }
    }
    double value = 0.0;
    const char* end = plain.data() + plain.size();
    const auto [stop, error] = std::from_chars(plain.data(), end, value, std::chars_format::general);
    require(error == std::errc{} && stop == end);
    return value;
}

// Walks over the integer, fraction and exponent by length. For `1_000.5e-3` the position goes 5,
// 7, then 10, the full size, and the result is 1.0005. `1.` and `1e` are refused because a part is
// empty.
Value read_decimal(std::string_view text, bool negative) {
    const std::size_t integer_length = decimal_digits_length(text);
    require(integer_length > 0);
    std::size_t at = integer_length;
    bool is_float = false;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_length = decimal_digits_length(text.substr(at + 1));
        require(fraction_length > 0);
        at += 1 + fraction_length;
        is_float = true;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const std::size_t exponent_length = decimal_digits_length(text.substr(at));
        require(exponent_length > 0);
        at += exponent_length;
        is_float = true;
    }
    // Anything left over, such as the `x` in `5x`, makes the word no number.
    require(at == text.size());
    if (!is_float) {
        return apply_sign(read_magnitude(text, 10), negative);
    }
    const double magnitude = read_float(text);
    // Negating the double keeps the sign of zero: `-0.0` is negative zero, while `-0` is the
    // integer 0.
    return negative ? -magnitude : magnitude;
}

// 16, 8 or 2 after a `0x`, `0o` or `0b` prefix; 10 otherwise.
int radix_of(std::string_view unsigned_text) {
    // Prefixes are lowercase only: `0X1F` counts as decimal and is then refused at the `X`.
    if (unsigned_text.size() < 2 || unsigned_text[0] != '0') {
        return 10;
    }
    switch (unsigned_text[1]) {
        case 'x':
            return 16;
        case 'o':
            return 8;
        case 'b':
            return 2;
        default:
            return 10;
    }
}

}  // namespace

Value read_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const int radix = radix_of(text);
    if (radix != 10) {
        return apply_sign(read_magnitude(text.substr(2), radix), negative);
    }
    return read_decimal(text, negative);
}

}  // namespace tessaron::tmpl::kdl
