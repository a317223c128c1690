// The reader, writer and integer rule of the stats document, without the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/symbols.h"
#include "store/ini_document.h"

namespace slot::ini {
namespace {

// Text to read, the value expected or nullopt when it is rejected, and whether read_integer
// reports the value as capped.
struct IntCase {
    std::string text;
    std::optional<std::int64_t> value;
    bool capped = false;
};

TEST(ParseInteger, AcceptsSignAndDigitsOfAnyLengthCappedAt64Bits) {
    // Out-of-range values clamp to the nearest 64-bit bound and set capped. Leading zeros, one
    // sign and surrounding blanks are accepted, and anything other than decimal digits is
    // rejected, however long the digits run.
    const IntCase cases[] = {
        {"0", 0},
        {"5000", 5000},
        {"  42\t", 42},
        {"+7", 7},
        {"-50", -50},
        {"-0", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"00000000000000000000000000009223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX, true},   // one past the top
        {"-9223372036854775809", INT64_MIN, true},  // one past the bottom
        {"99999999999999999999999", INT64_MAX, true},
        {"-99999999999999999999999", INT64_MIN, true},
        {"  +18446744073709551616 ", INT64_MAX, true},
        {"99999999999999999999999x", std::nullopt},  // still digits only
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"1 000", std::nullopt},
        {"1_000", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"0x10", std::nullopt},
        {"5a", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // Arabic-Indic digit three is not a decimal digit here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_integer(c.text), c.value) << '"' << c.text << '"';
        // read_integer must accept exactly the texts parse_integer accepts. The capped flag is
        // compared only where a value came back.
        const auto n = read_integer(c.text);
        EXPECT_EQ(n.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (n) {
            EXPECT_EQ(n->capped, c.capped) << '"' << c.text << '"';
        }
    }
}

TEST(ComboKey, ModeUnderscoreRtpPercent) {
    // The key is the mode, an underscore, the RTP and a percent sign.
    EXPECT_EQ(combo_key("CLASSIC", 95), "CLASSIC_95%");
    EXPECT_EQ(combo_key("EXTREME", 99), "EXTREME_99%");
}

// The store walks combos with its own copy of the names; they must be the engine's.
TEST(ComboKey, StoreCombosAreTheEngineModesAndRtps) {
    // Sizes are compared first so the loop never indexes past the end of VOLATILITY_MODES.
    ASSERT_EQ(COMBO_MODES.size(), VOLATILITY_MODES.size());
    for (std::size_t i = 0; i < COMBO_MODES.size(); ++i) EXPECT_EQ(COMBO_MODES[i], VOLATILITY_MODES[i]);
    EXPECT_EQ(COMBO_RTP_FIRST, RTP_OPTIONS.front());
    EXPECT_EQ(COMBO_RTP_LAST, RTP_OPTIONS.back());
    // Matching first and last values plus a matching count tie the store's run from
    // COMBO_RTP_FIRST to COMBO_RTP_LAST to the engine's list.
    EXPECT_EQ(static_cast<std::size_t>(COMBO_RTP_LAST - COMBO_RTP_FIRST + 1), RTP_OPTIONS.size());
}

TEST(Parse, LineEndingsLfCrLfAndLoneCrAllSplitLines) {
    // Every ending, lone CR included, must split the same way, with a blank line between the
    // sections.
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        const auto r = parse("[A]" + eol + "x = 1" + eol + eol + "[B]" + eol + "y=2");
        ASSERT_EQ(r.doc.sections.size(), 2u) << "eol size " << eol.size();
        EXPECT_FALSE(r.irregular);
        EXPECT_EQ(*r.doc.sections[0].find("x"), "1");
        EXPECT_EQ(*r.doc.sections[1].find("y"), "2");
    }
}

TEST(Parse, LeadingByteOrderMarkIsSkippedOnlyAtTheStart) {
    // A leading BOM is dropped. serialize writes LF endings, no BOM and a blank line after each
    // section.
    const auto r = parse("\xEF\xBB\xBF[GENERAL]\r\nbanked_amount = 750\r\n");
    EXPECT_FALSE(r.irregular);
    ASSERT_EQ(r.doc.sections.size(), 1u);
    EXPECT_EQ(r.doc.sections[0].name, "GENERAL");
    EXPECT_EQ(serialize(r.doc), "[GENERAL]\nbanked_amount = 750\n\n");
    // Anywhere else it is just bytes: here, text before the first section.
    EXPECT_TRUE(parse("\n\xEF\xBB\xBF[GENERAL]\n").irregular);
}

TEST(Parse, KeysFoldedValuesTrimmedFirstDelimiterSplits) {
    // Keys are lowercased and values trimmed, and the line splits at its first = or :, so later
    // delimiters stay in the value. An empty key or value is allowed. find expects the folded key,
    // so a mixed-case lookup returns null.
    const auto r = parse("[S]\n  Banked_Amount :  77  \nURL = http://x:80/a=b\nempty =\n = nokey\n");
    ASSERT_EQ(r.doc.sections.size(), 1u);
    const Section& s = r.doc.sections[0];
    EXPECT_FALSE(r.irregular);
    EXPECT_EQ(*s.find("banked_amount"), "77");
    EXPECT_EQ(*s.find("url"), "http://x:80/a=b");
    EXPECT_EQ(*s.find("empty"), "");
    EXPECT_EQ(*s.find(""), "nokey");
    EXPECT_EQ(s.find("Banked_Amount"), nullptr);
}

TEST(Parse, SectionNamesAreExactAndCaseSensitive) {
    // A name is taken as written between the brackets of the trimmed line: inner spaces, an inner
    // ] and an empty name all survive. Names differing only in case make separate sections, and
    // none of this is irregular.
    const auto r = parse("[GENERAL]\n[general]\n  [ spaced ]  \n[a]b]\n[]\n");
    ASSERT_EQ(r.doc.sections.size(), 5u);
    EXPECT_EQ(r.doc.sections[0].name, "GENERAL");
    EXPECT_EQ(r.doc.sections[1].name, "general");
    EXPECT_EQ(r.doc.sections[2].name, " spaced ");
    EXPECT_EQ(r.doc.sections[3].name, "a]b");
    EXPECT_EQ(r.doc.sections[4].name, "");
    EXPECT_FALSE(r.irregular);
}

TEST(Parse, CommentsAndBlankLinesAreSkippedAndRegular) {
    // Only lines starting with # or ; after blanks are comments. A ; later in a line stays part of
    // the value.
    const auto r = parse("# top\n; also\n\n   \n[A]\n  # indented = comment\nk = v ; not a comment\n");
    EXPECT_FALSE(r.irregular);
    ASSERT_EQ(r.doc.sections.size(), 1u);
    ASSERT_EQ(r.doc.sections[0].keys.size(), 1u);
    EXPECT_EQ(*r.doc.sections[0].find("k"), "v ; not a comment");
}

struct IrregularCase {
    const char* what;
    std::string text;
    // What serialize produces from the document the lenient parse built.
    std::string written;  // what the lenient reading writes back
};

TEST(Parse, GrammarBreaksAreReadLenientlyAndFlagged) {
    // Each case still yields a usable document: stray lines are dropped and duplicates merged,
    // with the later value winning. Each also sets irregular, which tells the store to keep the
    // original bytes.
    const IrregularCase cases[] = {
        {"text before the first section", "stray\nk = 1\n[A]\nx = 1\n", "[A]\nx = 1\n\n"},
        {"line with neither = nor :", "[A]\nx = 1\njust words\ny = 2\n", "[A]\nx = 1\ny = 2\n\n"},
        {"section given twice merges into its first place", "[A]\nx = 1\n[B]\ny = 2\n[A]\nz = 3\n",
         "[A]\nx = 1\nz = 3\n\n[B]\ny = 2\n\n"},
        {"key given twice: first place, last value", "[A]\nx = 1\ny = 2\nX = 3\n", "[A]\nx = 3\ny = 2\n\n"},
        {"repeated key across a repeated section", "[A]\nx = 1\n[A]\nx = 2\n", "[A]\nx = 2\n\n"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.text);
        EXPECT_TRUE(r.irregular) << c.what;
        EXPECT_EQ(serialize(r.doc), c.written) << c.what;
    }
}

TEST(Serialize, WritesTheLayoutAndReadsBackUnchanged) {
    Document doc;
    doc.get_or_add("GENERAL").set("banked_amount", "5000");
    doc.get_or_add("EMPTY");
    doc.get_or_add("NOTES").set("", "x");
    const std::string text = serialize(doc);
    // Sections without keys and an empty key both survive. Each section ends with a blank line,
    // and reading the text back gives an equal document without irregular set.
    EXPECT_EQ(text, "[GENERAL]\nbanked_amount = 5000\n\n[EMPTY]\n\n[NOTES]\n = x\n\n");
    const auto again = parse(text);
    EXPECT_FALSE(again.irregular);
    EXPECT_EQ(again.doc, doc);
}

// Lines whose blanks would change their meaning once written back without them.
TEST(Serialize, IndentedLinesKeepTheirMeaningAfterARewrite) {
    // Whatever the reader makes of these indented lines, writing them out and reading them again
    // must give the same document.
    const auto r = parse("[A]\n   [x = y]\n  k = [v]\n");
    const auto again = parse(serialize(r.doc));
    EXPECT_EQ(again.doc, r.doc);
}

TEST(Repair, AddsOnlyWhatIsMissingAtTheEnd) {
    Document doc = parse("[EXTREME_99%]\nmoney_in = 3\n[GENERAL]\nbanked_amount = 1\n").doc;
    // repair returns true when it added something and false when nothing was missing, as the
    // second call at the end shows.
    EXPECT_TRUE(repair(doc));
    // 37 sections: the two already present plus the 35 combos still missing. The 36 combos come
    // from the three modes times twelve RTPs the fuzz target walks.
    ASSERT_EQ(doc.sections.size(), 37u);
    EXPECT_EQ(doc.sections[0].name, "EXTREME_99%");
    EXPECT_EQ(doc.sections[0].keys.size(), 1u);  // a missing counter is not repaired
    EXPECT_EQ(doc.sections[1].name, "GENERAL");
    // GENERAL keeps banked_amount and gains bonus_spins_count = 0 after it.
    EXPECT_EQ(serialize(Document{{doc.sections[1]}}), "[GENERAL]\nbanked_amount = 1\nbonus_spins_count = 0\n\n");
    // Added combos follow the mode, then RTP order, after the existing sections. The last one is
    // EXTREME_98% because EXTREME_99% was already there.
    EXPECT_EQ(doc.sections[2].name, "CLASSIC_88%");
    EXPECT_EQ(doc.sections[36].name, "EXTREME_98%");
    EXPECT_FALSE(repair(doc));
}

}  // namespace
}  // namespace slot::ini
