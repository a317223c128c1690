/*
 * Every conversion goes through std::to_chars, which takes no notice of the C library's locale.
 * grouped_text adds commas to integer_text's plain digits; fixed_text and exact_text write doubles
 * directly.
 */
#include "engine/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace slot {

std::string integer_text(std::int64_t value) {
    // 24 characters hold the longest int64 text, "-9223372036854775808" (20), so to_chars cannot
    // fail and res.ptr is used unchecked.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string grouped_text(std::int64_t value) {
    const std::string plain = integer_text(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    const std::size_t digits = plain.size() - sign;
    std::string out;
    out.reserve(plain.size() + digits / 3);
    out.append(plain, 0, sign);
    for (std::size_t i = 0; i < digits; ++i) {
        // A comma goes before each digit that leaves a multiple of three after it: 1234567 has 7
        // digits, so commas come at i = 1 and i = 4, giving "1,234,567"; -1250 gives "-1,250".
        if (i > 0 && (digits - i) % 3 == 0) out.push_back(',');
        out.push_back(plain[sign + i]);
    }
    return out;
}

std::string fixed_text(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    // A negative precision is treated as 0.
    if (decimals < 0) decimals = 0;
    // The largest double has 309 integer digits; the precision asked for comes on top.
    std::string buf(static_cast<std::size_t>(320 + decimals), '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) return "nan";
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

std::string exact_text(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace slot
