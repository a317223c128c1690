// Every numeric text of the game reads the same in every locale. The window toolkit switches the C
// library to the desktop's locale at start-up; under a German one printf would write "95,25".
// This runs the text makers in the C locale, then under de_DE.UTF-8, and compares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "engine/number_text.h"
#include "engine/rounding.h"
#include "sim/sim_report.h"
#include "ui/texts.h"
#include "tests/play/play_rig.h"
#include "slot_sim/exact_table.h"

// glibc keeps the locale search path it builds from LOCPATH for the life of the process; the leak
// checker would count that as ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace slot {
namespace {

namespace fs = std::filesystem;

bool decimal_comma() {
    const std::lconv* lc = std::localeconv();
    return lc != nullptr && std::string(lc->decimal_point) == ",";
}

// Switches the process to German number formats, as the toolkit does on a German desktop. Where
// the system has no such locale, one is compiled from the sources of the `locales` package into
// the build tree, once (locale-gen would change the system).
bool use_comma_locale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && decimal_comma()) return true;
    const fs::path dir = SLOT_TEST_LOCALE_DIR;
    const fs::path compiled = dir / "de_DE.UTF-8";
    std::error_code ec;
    if (!fs::exists(compiled / "LC_NUMERIC", ec)) {
        // Into a private folder first, then moved into place whole: tests may run side by side.
        const fs::path tmp = dir.string() + ".tmp." + integer_text(::getpid());
        fs::create_directories(tmp, ec);
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + (tmp / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());  // warnings give a non-zero status; the files tell
        fs::create_directories(dir, ec);
        fs::rename(tmp / "de_DE.UTF-8", compiled, ec);
        fs::remove_all(tmp, ec);
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && decimal_comma();
}

TEST(LocaleTexts, SameInEveryLocale) {
    testing::Rig rig;
    rig.dir.store->add_stats_for_combo("CLASSIC", 95, 1234567, 1200000);

    ComboResult sim;
    sim.mode = "CLASSIC";
    sim.target_rtp = 95;
    sim.coin_in = 2500000;
    sim.coin_out = 2381233.5;
    sim.act_rtp = 95.25;
    ExactComboResult exact{};
    exact.mode = "EXTREME";
    exact.target_rtp = 99;
    const std::vector<ExactComboResult> exact_rows{exact};

    // The audit line as a refresh shows it now (an RTP step there and back refreshes it).
    const auto audit_line = [&] {
        rig.m->increase_rtp();
        rig.m->decrease_rtp();
        return rig.v.subtitles.back();
    };
    const auto all_texts = [&] {
        const SimRowTexts row = sim_row_texts(sim);
        const std::vector<SimRowTexts> rows{row};
        return std::vector<std::string>{
            fixed_text(1234.5678, 3),
            grouped_text(-1234567),
            texts::two_decimals(97.2).toStdString(),
            texts::number(2500000).toStdString(),
            texts::plain(round_half_even(4999.5)).toStdString(),
            audit_line(),
            sim_copy_text(rows),
            exact_table_text(exact_rows, 50000),
        };
    };
    const std::vector<std::string> in_c = all_texts();
    EXPECT_EQ(in_c[0], "1234.568");
    EXPECT_EQ(in_c[5], "1024 WAYS • CLASSIC MODE (95% TARGET) [IN: 1,234,567 | OUT: 1,200,000 | RTP: 97.20%]");
    EXPECT_NE(in_c[6].find("  2,500,000          2,381,234         95.25%"), std::string::npos) << in_c[6];

    if (!use_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    // iostreams too (this also sets the C library's locale again, by name).
    std::locale::global(std::locale("de_DE.UTF-8"));
    // The locale is live: the C library's formatting now writes a comma.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f", 95.25);
    ASSERT_STREQ(probe, "95,25");

    const std::vector<std::string> in_de = all_texts();
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(in_de, in_c);
}

}  // namespace
}  // namespace slot
