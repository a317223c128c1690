// Fuzz target for the stats file reader: any bytes must read without a fault, and what the game
// writes back must read as the same document and be written identically again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/ini_document.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace slot::ini;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ParseResult first = parse(text);
    const std::string written = serialize(first.doc);
    const ParseResult again = parse(written);
    check(!again.irregular);
    check(again.doc == first.doc);
    check(serialize(again.doc) == written);

    // Start-up repair completes any document and is idempotent.
    const bool added = repair(first.doc);
    check(!repair(first.doc));
    check(first.doc.sections.size() >= 37);
    if (!added) check(serialize(first.doc) == written);
    const ParseResult repaired = parse(serialize(first.doc));
    check(!repaired.irregular && repaired.doc == first.doc);

    // Every stored value the getters look at: an integer reads back as the same text's number.
    for (const auto& section : first.doc.sections)
        for (const auto& [key, value] : section.keys)
            if (const auto n = parse_integer(value)) check(parse_integer(std::to_string(*n)) == n);
    return 0;
}
