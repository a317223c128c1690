// Runs a test body as an ordinary user. Root may write a read-only file, so a read-only case
// run as root (a container, CI) forks a child that gives up root for the "nobody" user first;
// otherwise the body runs as it is. The body's failures are the child's; the test fails with them.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace slot::testing {

inline constexpr uid_t NOBODY = 65534;

// Failures the running test has recorded so far.
inline int failures_so_far() {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}

// folder: a scratch folder the body works in, handed to the user first.
inline void as_unprivileged(const std::filesystem::path& folder, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = ::chown(folder.c_str(), NOBODY, NOBODY) == 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            ok = ok && ::lchown(e.path().c_str(), NOBODY, NOBODY) == 0;
        ok = ok && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
        if (!ok) ::_exit(2);
        const int before = failures_so_far();
        body();
        ::_exit(failures_so_far() > before ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the body failed as an ordinary user";
}

}  // namespace slot::testing
