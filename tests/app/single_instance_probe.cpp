// A copy of the game as far as its folder is concerned, for the one-copy tests:
//   single_instance_probe claim FOLDER       claims the folder, says how it went; the first copy
//                                            then serves until it is killed, saying each raise
//   single_instance_probe lock FOLDER        holds the lock file only: a copy that cannot answer
//   single_instance_probe lock-and-die FOLDER takes the lock and is killed holding it
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QObject>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/single_instance.h"

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = argv[2];
    const std::string mode = argv[1];
    if (mode == "lock" || mode == "lock-and-die") {
        QLockFile lock(QString::fromStdString((folder / slot::LOCK_FILE).string()));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) return 3;
        if (mode == "lock-and-die") ::raise(SIGKILL);
        say("locked");
        for (;;) ::pause();
    }
    if (mode != "claim") return 2;
    slot::FolderClaim claim(folder, 3000);
    switch (claim.outcome()) {
        case slot::FolderClaim::Outcome::first: say("first"); break;
        case slot::FolderClaim::Outcome::handed_over: say("handed over"); return 0;
        case slot::FolderClaim::Outcome::not_handed_over: say("not handed over"); return 1;
    }
    QObject context;
    claim.on_raise(&context, [](const QString& token) {
        std::printf("raised [%s]\n", token.toLatin1().constData());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
