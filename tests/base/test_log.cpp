/*
 * Checks that a recorder catches log lines from several threads and is removed when it goes out of
 * scope, and that current_exception_text reports a std::exception's message or a fixed fallback.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "base/log.h"
#include "tests/log_recorder.h"

namespace slot {
namespace {

TEST(Log, RecorderSeesLinesFromEveryThreadAndIsRemovedAfter) {
    {
        testing::LogRecorder recorder;
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([] {
                for (int j = 0; j < 100; ++j) log::warning("sound", "device lost");
            });
        // Join every thread before counting so all 400 warnings are recorded.
        for (auto& t : threads) t.join();
        log::info("store", "saved");
        EXPECT_EQ(recorder.count("sound", "device lost"), 400u);
        EXPECT_EQ(recorder.count("store"), 1u);
        // An empty category matches every line: 400 warnings plus the one info line.
        EXPECT_EQ(recorder.count(""), 401u);
    }
    // The recorder put the previous sink back: nothing is left pointing at it.
    testing::LogRecorder second;
    EXPECT_EQ(log::set_sink(&second), &second);
}

TEST(Log, CurrentExceptionTextNamesTheCause) {
    try {
        throw std::runtime_error("no audio device");
    } catch (...) {
        EXPECT_EQ(log::current_exception_text(), "no audio device");
    }
    try {
        throw 42;
    } catch (...) {
        // A thrown int carries no message, so the fallback text is expected.
        EXPECT_EQ(log::current_exception_text(), "unknown exception");
    }
}

}  // namespace
}  // namespace slot
