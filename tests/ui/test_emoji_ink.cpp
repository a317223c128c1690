// The emoji's measured ink kept from one start to the next: a kept file is used only when it was
// made with this toolkit and emoji font, and it changes nothing that is drawn.
#include <QFile>
#include <QFont>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "ui/emoji_ink.h"
#include "ui/fonts.h"
#include "ui/widget_kit.h"

namespace slot {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Replaces the ink of the table tennis emoji (1f3d3) at the reference size by a given one.
std::string with_reference_ink(std::string file, const std::string& ink) {
    const std::string line = "1f3d3 " + std::to_string(EMOJI_INK_REF_PX) + " 1 ";
    const std::size_t at = file.find(line);
    if (at == std::string::npos) return {};
    const std::size_t end = file.find('\n', at);
    return file.replace(at + line.size(), end - at - line.size(), ink);
}

TEST(EmojiInk, KeptFileIsUsedOnlyWhenItFitsAndIsWhole) {
    char tmpl[] = "/tmp/slot_ink_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path file = emoji_ink_file(dir / "cache");
    const QFont font = game_font("Impact", 16, false);
    const QString text = QStringLiteral("🏓 MARLSTONE SLOTS 🏓");
    const int width = text_with_emoji_width(text, font);
    const QRectF ink = emoji_ink(QStringLiteral("🏓"));

    ASSERT_TRUE(save_emoji_ink(file));
    const std::string good = slurp(file);
    ASSERT_FALSE(good.empty());
    EXPECT_NE(good.find("1f3d3 " + std::to_string(EMOJI_INK_REF_PX) + " 1 "), std::string::npos) << good;

    // A file of another font or toolkit, or damaged, is not taken.
    std::string other_font = good;
    other_font.replace(other_font.find(" head ") + 6, 4, "ffff");
    const std::string taller = with_reference_ink(good, "-100 -110 100 50");
    ASSERT_FALSE(taller.empty());
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"another emoji font", with_reference_ink(other_font, "-100 -110 100 50")},
        {"another version of the file", "pingpong-slot emoji ink 0" + taller.substr(taller.find('\n'))},
        {"a line cut short", taller.substr(0, taller.rfind(' '))},
        {"a number that is none", with_reference_ink(good, "-100 -110 x 50")},
        {"an ink larger than its canvas", with_reference_ink(good, "-100 -110 100 5000")},
        {"an empty ink", with_reference_ink(good, "-100 -110 0 50")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        write(file, c.bytes);
        EXPECT_FALSE(load_emoji_ink(file));
        EXPECT_EQ(emoji_ink(QStringLiteral("🏓")), ink);
    }
    EXPECT_FALSE(load_emoji_ink(dir / "missing.txt"));

    // A fitting file is taken as it stands: the header's emoji are laid out by its ink.
    write(file, taller);
    ASSERT_TRUE(load_emoji_ink(file));
    EXPECT_EQ(emoji_ink(QStringLiteral("🏓")), QRectF(-100, -110, 100, 50));
    EXPECT_NE(text_with_emoji_width(text, font), width);

    // The true measurements back: the same width as measured.
    write(file, good);
    ASSERT_TRUE(load_emoji_ink(file));
    EXPECT_EQ(text_with_emoji_width(text, font), width);
    fs::remove_all(dir);
}

TEST(EmojiInk, WrittenOnlyWhenSomethingWasMeasured) {
    char tmpl[] = "/tmp/slot_ink_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path file = emoji_ink_file(dir / "made" / "cache");
    emoji_ink(QStringLiteral("📖"), 31);
    ASSERT_TRUE(save_emoji_ink(file));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(dir / "made").permissions() & fs::perms::all, fs::perms::owner_all) << "a private folder";

    fs::remove(file);
    EXPECT_TRUE(save_emoji_ink(file));
    EXPECT_FALSE(fs::exists(file)) << "nothing new, nothing written";
    emoji_ink(QStringLiteral("📖"), 33);
    EXPECT_TRUE(save_emoji_ink(file));
    EXPECT_NE(slurp(file).find("1f4d6 33 1 "), std::string::npos);
    EXPECT_NE(slurp(file).find("1f4d6 31 1 "), std::string::npos) << "every measurement, old and new";

    write(dir / "blocker", "x");
    emoji_ink(QStringLiteral("📖"), 35);
    EXPECT_FALSE(save_emoji_ink(emoji_ink_file(dir / "blocker" / "cache")));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace slot
