// The folder a start from the desktop menu works in, and the option that asks for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/user_data_dir.h"

namespace slot {
namespace {

namespace fs = std::filesystem;

TEST(UserDataDir, FollowsTheXdgRule) {
    const struct {
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/data", "/home/u", "/data/app.id"},
        {nullptr, "/home/u", "/home/u/.local/share/app.id"},
        {"", "/home/u", "/home/u/.local/share/app.id"},
        {"relative/data", "/home/u", "/home/u/.local/share/app.id"},  // a relative value is ignored
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
        {"/data", nullptr, "/data/app.id"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_data_dir(c.xdg, c.home, "app.id"), fs::path(c.want))
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

// Sets an environment variable for one test and puts the old value and working directory back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name), cwd_(fs::current_path()) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
        fs::current_path(cwd_);
    }

private:
    const char* name_;
    fs::path cwd_;
    std::optional<std::string> old_;
};

TEST(UserDataDir, IsMadePrivateAndEntered) {
    char tmpl[] = "/tmp/slot_launch_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    {
        ScopedEnv env("XDG_DATA_HOME", (base / "share").string());
        ASSERT_TRUE(enter_user_data_dir("app.id"));
        EXPECT_EQ(fs::current_path(), base / "share" / "app.id");
        struct stat st{};
        ASSERT_EQ(::stat((base / "share").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A second start finds it there.
        fs::current_path(base);
        ASSERT_TRUE(enter_user_data_dir("app.id"));
        EXPECT_EQ(fs::current_path(), base / "share" / "app.id");
    }
    {
        // A file where the folder should be: refused, and the working directory stays.
        std::ofstream(base / "blocked") << "x";
        ScopedEnv env("XDG_DATA_HOME", (base / "blocked").string());
        const fs::path before = fs::current_path();
        EXPECT_FALSE(enter_user_data_dir("app.id"));
        EXPECT_EQ(fs::current_path(), before);
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace slot
