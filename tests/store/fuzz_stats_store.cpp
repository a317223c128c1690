// Fuzz target for the whole store over a real file: any file content must start the game, the
// getters must follow their rules, writes must land, and a file that broke the grammar must be
// kept byte for byte as ".bak". Works on a file in a scratch directory (in memory where /dev/shm exists).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "store/ini_document.h"
#include "store/stats_store.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t take_i64(std::string_view& rest) {
    std::int64_t v = 0;
    if (rest.size() >= sizeof v) {
        std::memcpy(&v, rest.data(), sizeof v);
        rest.remove_prefix(sizeof v);
    }
    return v;
}

}  // namespace

fs::path& scratch_dir() {
    static fs::path dir;
    return dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "fuzz_stats_store_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    scratch_dir() = tmpl;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(scratch_dir(), ec);
    });
    return 0;
}

// Input: 8 bytes of balance, 8 + 8 bytes of combo deltas, 1 byte choosing the combo, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace slot;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::int64_t balance = take_i64(rest);
    const std::int64_t delta_in = take_i64(rest);
    const std::int64_t delta_out = take_i64(rest);
    int combo = 0;
    if (!rest.empty()) {
        combo = static_cast<unsigned char>(rest.front()) % 36;
        rest.remove_prefix(1);
    }
    const std::string mode(ini::COMBO_MODES[static_cast<std::size_t>(combo / 12)]);
    const int rtp = ini::COMBO_RTP_FIRST + combo % 12;
    const fs::path path = scratch_dir() / INI_FILE;
    const std::string bak = path.string() + ".bak";
    const std::string file(rest);

    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(bak, ec);
    {
        std::ofstream out(path, std::ios::binary);
        out << file;
    }
    const bool readable = file.find('\0') == std::string::npos;
    const ini::ParseResult parsed = ini::parse(file);

    StatsStore store(path);
    store.load_or_init_ini();
    check(store.get_banked_balance() >= 0 && store.get_saved_bonus_bank() >= 0 && store.get_saved_spins_without_bonus() >= 0);

    const ComboStats before = store.get_stats_for_combo(mode, rtp);
    check(before.money_in > 0 || before.actual_rtp == 0.0);
    store.add_stats_for_combo(mode, rtp, delta_in, delta_out);
    const ComboStats after = store.get_stats_for_combo(mode, rtp);
    std::int64_t expect_in = 0, expect_out = 0;
    if (__builtin_add_overflow(before.money_in, delta_in, &expect_in)) expect_in = delta_in > 0 ? INT64_MAX : INT64_MIN;
    if (__builtin_add_overflow(before.money_out, delta_out, &expect_out))
        expect_out = delta_out > 0 ? INT64_MAX : INT64_MIN;
    check(after.money_in == expect_in && after.money_out == expect_out);

    store.set_banked_balance(balance);
    check(store.get_banked_balance() == (balance < 0 ? 0 : balance));

    if (!readable) {
        check(read_file(path) == file);  // never overwritten
        return 0;
    }
    // What is on disk is what is in memory, and reads back the same.
    const std::string written = read_file(path);
    const ini::ParseResult reread = ini::parse(written);
    check(!reread.irregular);
    check(ini::serialize(reread.doc) == written);
    // A file that broke the grammar or held numbers too large to read is kept whole before the
    // first save that changes it.
    const bool keep_original = parsed.irregular || store.store_status().numbers_capped;
    if (keep_original && written != file) check(read_file(bak) == file);
    if (!keep_original) check(!fs::exists(bak));
    store.load_or_init_ini();
    check(read_file(path) == written);  // a complete file is left alone
    check(store.get_stats_for_combo(mode, rtp) == after);
    check(store.get_banked_balance() == (balance < 0 ? 0 : balance));
    return 0;
}
