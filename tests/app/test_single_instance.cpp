// One copy per data folder: a second start on a folder another copy holds asks that copy to
// come to the front and changes no file; a lock left by a killed copy is taken over; another
// folder is another game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/single_instance.h"

namespace slot {
namespace {

namespace fs = std::filesystem;

fs::path make_temp_dir(const char* what) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("slot_") + what + "_XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
}

// Every file of a folder with its bytes and modification time: what "touched nothing" compares.
using FolderState = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

FolderState folder_state(const fs::path& dir) {
    FolderState out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        out[e.path().filename().string()] = {bytes.str(), fs::last_write_time(e.path())};
    }
    return out;
}

// The names of the files that differ ("" when none), rather than their bytes.
std::string changed_files(const FolderState& a, const FolderState& b) {
    std::string names;
    for (const auto& [name, entry] : a)
        if (!b.contains(name) || b.at(name) != entry) names += name + " ";
    for (const auto& [name, entry] : b)
        if (!a.contains(name)) names += name + " ";
    return names;
}

// The tests' own environment: a private runtime folder (where the servers live) and a token, as
// a desktop would hand a start.
class OneCopyPerFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtime_ = new fs::path(make_temp_dir("runtime"));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_->string()));
        qputenv("XDG_ACTIVATION_TOKEN", "desk-42_token.1");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*runtime_, ec);
        delete runtime_;
    }
    void TearDown() override {
        for (QProcess* p : probes_) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        std::error_code ec;
        for (const fs::path& d : dirs_) fs::remove_all(d, ec);
    }

    fs::path folder() { return dirs_.emplace_back(make_temp_dir("folder")); }

    // Starts the probe and waits for its first line.
    QProcess* probe(const char* mode, const fs::path& dir, std::string* first_line) {
        auto* p = new QProcess;
        probes_.push_back(p);
        p->start(QStringLiteral(SLOT_SINGLE_INSTANCE_PROBE), {QString::fromLatin1(mode), QString::fromStdString(dir.string())});
        EXPECT_TRUE(p->waitForStarted(10000));
        if (first_line) {
            while (!p->canReadLine() && p->state() == QProcess::Running) p->waitForReadyRead(30000);
            *first_line = p->readLine().trimmed().toStdString();
        } else {
            p->waitForFinished(30000);
        }
        return p;
    }

    static std::string next_line(QProcess* p) {
        while (!p->canReadLine()) {
            if (!p->waitForReadyRead(30000)) return "<nothing>";
        }
        return p->readLine().trimmed().toStdString();
    }

    static fs::path* runtime_;
    std::vector<QProcess*> probes_;
    std::vector<fs::path> dirs_;
};
fs::path* OneCopyPerFolder::runtime_ = nullptr;

TEST_F(OneCopyPerFolder, SecondStartHandsOverAndTouchesNothing) {
    const fs::path dir = folder();
    std::ofstream(dir / "quorvin_slot_stats.ini") << "[GENERAL]\nbanked_amount = 4321\n";
    std::string said;
    QProcess* first = probe("claim", dir, &said);
    ASSERT_EQ(said, "first");
    ASSERT_TRUE(fs::exists(dir / LOCK_FILE));
    const auto before = folder_state(dir);

    FolderClaim second(dir, 10000);
    EXPECT_EQ(second.outcome(), FolderClaim::Outcome::handed_over);
    EXPECT_EQ(next_line(first), "raised [desk-42_token.1]") << "told to come to the front, with the token";
    EXPECT_EQ(changed_files(folder_state(dir), before), "") << "no file created, written or touched";

    // The same folder by another path is the same folder.
    const fs::path link = folder() / "link";
    fs::create_directory_symlink(dir, link);
    FolderClaim third(link, 10000);
    EXPECT_EQ(third.outcome(), FolderClaim::Outcome::handed_over);
    EXPECT_EQ(next_line(first), "raised [desk-42_token.1]");
    EXPECT_EQ(changed_files(folder_state(dir), before), "");
}

TEST_F(OneCopyPerFolder, LockOfAKilledCopyIsTakenOver) {
    const fs::path dir = folder();
    QProcess* dead = probe("lock-and-die", dir, nullptr);
    ASSERT_EQ(dead->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(fs::exists(dir / LOCK_FILE)) << "the killed copy left its lock";

    FolderClaim claim(dir, 2000);
    EXPECT_EQ(claim.outcome(), FolderClaim::Outcome::first);
    // Now this copy holds it and answers: a further start is handed over to it.
    QObject context;
    std::vector<QString> raised;
    claim.on_raise(&context, [&](const QString& token) { raised.push_back(token); });
    auto* late = new QProcess;
    probes_.push_back(late);
    late->start(QStringLiteral(SLOT_SINGLE_INSTANCE_PROBE), {QStringLiteral("claim"), QString::fromStdString(dir.string())});
    for (int i = 0; i < 3000 && !late->waitForFinished(10); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(late->readAll().trimmed().toStdString(), "handed over");
    EXPECT_EQ(late->exitCode(), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].toStdString(), "desk-42_token.1");
}

TEST_F(OneCopyPerFolder, ACopyThatCannotAnswerLeavesTheSecondStartToTellThePlayer) {
    const fs::path dir = folder();
    std::string said;
    probe("lock", dir, &said);
    ASSERT_EQ(said, "locked");
    const auto before = folder_state(dir);
    FolderClaim second(dir, 500);
    EXPECT_EQ(second.outcome(), FolderClaim::Outcome::not_handed_over);
    EXPECT_EQ(changed_files(folder_state(dir), before), "");
    const std::string text = already_running_text(dir);
    EXPECT_NE(text.find(dir.string()), std::string::npos);
    EXPECT_NE(text.find("changes nothing"), std::string::npos);
}

TEST_F(OneCopyPerFolder, AnotherFolderIsAnotherGame) {
    const fs::path menu = folder(), shell = folder();
    std::string said;
    QProcess* first = probe("claim", menu, &said);
    ASSERT_EQ(said, "first");
    FolderClaim other(shell, 2000);
    EXPECT_EQ(other.outcome(), FolderClaim::Outcome::first);
    EXPECT_TRUE(fs::exists(shell / LOCK_FILE));
    EXPECT_NE(FolderClaim::server_name(menu), FolderClaim::server_name(shell));
    first->waitForReadyRead(300);
    EXPECT_FALSE(first->canReadLine()) << "the first copy was not asked to raise";
}

// The game itself: a second start on the folder of a running game exits at once, its folder
// exactly as it was, and the running game says it was asked to the front.
TEST_F(OneCopyPerFolder, TheGameStartedTwiceOnOneFolder) {
    const fs::path dir = folder();
    const fs::path cache = folder();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(cache.string()));
    const auto start_game = [&] {
        auto* p = new QProcess;
        probes_.push_back(p);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QString::fromStdString(dir.string()));
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(SLOT_GAME_BINARY), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    };
    QProcess* first = start_game();
    // Up once its files are there (the history in WAL mode) and have stopped changing.
    FolderState before;
    for (int i = 0; i < 600; ++i) {
        first->waitForFinished(100);
        if (!fs::exists(dir / "quorvin_slot_history.sqlite3-wal")) continue;
        const FolderState now = folder_state(dir);
        if (now == before) break;
        before = now;
    }
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAll().toStdString();
    ASSERT_TRUE(before.contains("quorvin_slot_stats.ini") && before.contains(LOCK_FILE));

    QProcess* second = start_game();
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().toStdString();
    EXPECT_EQ(changed_files(folder_state(dir), before), "") << "the second start wrote nothing";
    std::string told;
    for (int i = 0; i < 100 && told.find("brought to the front") == std::string::npos; ++i) {
        first->waitForReadyRead(100);
        told += first->readAll().toStdString();
    }
    EXPECT_NE(told.find("brought to the front by a second start"), std::string::npos) << told;
    EXPECT_EQ(first->state(), QProcess::Running);
}

}  // namespace
}  // namespace slot

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
