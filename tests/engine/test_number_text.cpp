// Number texts of the game: the same digits as the C library's "%.*f" in the C locale, commas
// between thousands, and the whole 64-bit range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "engine/number_text.h"

namespace slot {
namespace {

TEST(NumberText, IntegersPlainAndGrouped) {
    const struct {
        std::int64_t value;
        const char* plain;
        const char* grouped;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {-999, "-999", "-999"},
        {1000, "1000", "1,000"},
        {-1250, "-1250", "-1,250"},
        {12345, "12345", "12,345"},
        {999999, "999999", "999,999"},
        {1234567, "1234567", "1,234,567"},
        {-100000, "-100000", "-100,000"},
        {50000000, "50000000", "50,000,000"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807", "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808", "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer_text(c.value), c.plain);
        EXPECT_EQ(grouped_text(c.value), c.grouped);
    }
}

TEST(NumberText, FixedDecimals) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {97.2, 2, "97.20"},         {95.25, 2, "95.25"},        {0.0, 2, "0.00"},
        {0.125, 2, "0.12"},         {0.375, 2, "0.38"},         {2.675, 2, "2.67"},  // ties to even; 2.675 is below
        {-0.001, 2, "-0.00"},       {1e20, 2, "100000000000000000000.00"},          {99.99999, 4, "100.0000"},
        {2381233.5, 0, "2381234"},  {2381234.5, 0, "2381234"},  {7.0, 0, "7"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.value;
    // The largest double, in full.
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::max(), 1).size(), 309u + 2u);
}

// The texts replaced printf's: they must not change a digit in the C locale.
TEST(NumberText, SameDigitsAsPrintfInTheCLocale) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> pct(0.0, 200.0);
    std::uniform_int_distribution<int> exponent(-6, 15);
    char buf[512];
    for (int i = 0; i < 20000; ++i) {
        const double v = i % 2 ? pct(rng) : std::ldexp(pct(rng), exponent(rng));
        const int decimals = i % 5;
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        ASSERT_EQ(fixed_text(v, decimals), buf) << v << " with " << decimals;
    }
}

}  // namespace
}  // namespace slot
