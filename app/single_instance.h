// One copy of the game per data folder. Two copies on one folder would each save their own whole
// stats file, and the last save would win: money lost or made. So the first copy holds a lock
// beside the stats file, and a second start on the same folder asks the first to come to the
// front and exits without touching any file. Copies on different folders (the menu's data folder
// and a shell start elsewhere) never meet.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QWidget;

namespace slot {

// The lock, beside the stats file. A lock left by a copy that was killed is taken over.
inline constexpr const char* LOCK_FILE = "quorvin_slot_stats.ini.lock";

class FolderClaim {
public:
    enum class Outcome {
        first,            // this copy holds the folder
        handed_over,      // another copy holds it and was asked to come to the front
        not_handed_over,  // another copy holds it and could not be reached
    };

    // Claims `folder`, the folder the stats file is kept in; needs a QCoreApplication. When a live
    // copy holds it, nothing in the folder is created or changed. wait_ms: how long a second
    // start waits for the first to answer (it may still be starting).
    explicit FolderClaim(const std::filesystem::path& folder, int wait_ms = 10000);
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    Outcome outcome() const { return outcome_; }
    const std::filesystem::path& folder() const { return folder_; }

    // While this copy holds the folder: `raise` runs, with the activation token the second start
    // was given (empty when none), each time a second start asks, as long as `context` lives. A
    // request that came before this call is answered now.
    void on_raise(QObject* context, std::function<void(const QString& token)> raise);

    // The local server of a folder, named from its device and inode: every path to one folder
    // gives the same name, another folder another one. Empty when the folder cannot be read.
    static QString server_name(const std::filesystem::path& folder);

private:
    struct Held;
    std::filesystem::path folder_;
    Outcome outcome_ = Outcome::first;
    std::unique_ptr<Held> held_;
};

// Brings a window to the front, as far as the desktop allows (a token lets Wayland allow it).
void bring_to_front(QWidget& window, const QString& activation_token);

// The box of a second start whose first copy could not be reached.
inline constexpr const char* ALREADY_RUNNING_TITLE = "Already Running";
std::string already_running_text(const std::filesystem::path& folder);

// The end of a second start: the box when the first copy could not be reached. Returns the exit
// status (0 when handed over, 1 otherwise).
int leave_to_first_copy(const FolderClaim& claim);

}  // namespace slot
