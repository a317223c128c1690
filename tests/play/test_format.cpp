// Number formats of the dashboard and the audit line.
#include <gtest/gtest.h>

#include <limits>

#include "play/format.h"

namespace slot {
namespace {

// Thousands are grouped by commas, -999 has no comma after its sign, and both ends of the 64-bit
// range come out in full.
TEST(Format, Commas) {
    const struct {
        std::int64_t in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1200, "1,200"},
        {20000, "20,000"},
        {1234567, "1,234,567"},
        {-1250, "-1,250"},
        {-999, "-999"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_commas(c.in), c.out) << c.in;
}

TEST(Format, TwoDecimalsAndShownIntegers) {
    EXPECT_EQ(fixed2(0.0), "0.00");
    EXPECT_EQ(fixed2(97.2), "97.20");
    EXPECT_EQ(fixed2(1200000.0 / 1234567.0 * 100.0), "97.20");
    // A NaN ratio prints as 0.00.
    EXPECT_EQ(fixed2(std::numeric_limits<double>::quiet_NaN()), "0.00");

    // Shown values round half to even on the double as computed.
    const struct {
        double in;
        const char* out;
    } cases[] = {{2.5, "2"}, {3.5, "4"}, {4999.5, "5000"}, {4975.0, "4975"}, {0.5, "0"},
                 {1.5, "2"}, {1234567.49, "1234567"}, {-0.4, "0"}};
    // Ties go to the even integer (0.5 → 0, 1.5 → 2), 1234567.49 stays below the tie, and -0.4
    // reads 0 with no sign.
    for (const auto& c : cases) EXPECT_EQ(rounded_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace slot
