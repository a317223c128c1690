#include "app/single_instance.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include "ui/logging.h"

namespace slot {

namespace {

constexpr char RAISE[] = "raise";
constexpr char ANSWER[] = "ok";
// A request line is "raise" and an optional token; anything longer is not a request.
constexpr qint64 MAX_REQUEST = 512;
constexpr int MAX_TOKEN = 256;
constexpr int RETRY_MS = 100;

// An activation token as the desktop hands them out: a short run of plain characters. Anything
// else is dropped rather than passed on to the toolkit.
QString checked_token(const QString& token) {
    if (token.size() > MAX_TOKEN) return {};
    for (const QChar c : token)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_' && c != u'.' && c != u':')
            return {};
    return token;
}

// The token this start was given by the desktop, to pass on to the copy that comes to the front.
QString own_activation_token() { return checked_token(qEnvironmentVariable("XDG_ACTIVATION_TOKEN")); }

// Asks the copy behind `name` to come to the front; true when it answered.
bool ask_to_raise(const QString& name, int wait_ms) {
    if (name.isEmpty()) return false;
    const QDeadlineTimer deadline(wait_ms);
    QLocalSocket socket;
    // The first copy takes the lock before its server listens: give it the time to start.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(std::max(1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))))
            break;
        if (deadline.hasExpired()) {
            qCInfo(lc_app) << "the copy holding this folder does not answer on" << name << ":" << socket.errorString();
            return false;
        }
        socket.abort();
        QThread::msleep(RETRY_MS);
    }
    QByteArray request = RAISE;
    if (const QString token = own_activation_token(); !token.isEmpty()) request += ' ' + token.toLatin1();
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(std::max(1, static_cast<int>(deadline.remainingTime())))) return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(std::max(1, static_cast<int>(deadline.remainingTime())))) {
            qCInfo(lc_app) << "the copy holding this folder did not confirm:" << socket.errorString();
            return false;
        }
    }
    return socket.readLine().trimmed() == ANSWER;
}

}  // namespace

// What the copy that holds the folder keeps: its lock, its server and who to raise.
struct FolderClaim::Held {
    std::unique_ptr<QLockFile> lock;  // none when the folder takes no lock file
    QLocalServer server;
    QPointer<QObject> context;
    bool context_given = false;
    std::function<void(const QString&)> raise;
    std::optional<QString> pending;  // a request that came before anyone was there to raise

    void asked(const QString& token) {
        if (context_given && context && raise) {
            qCInfo(lc_app) << "brought to the front by a second start on the same folder";
            raise(token);
        } else if (!context_given) {
            pending = token;
        }
    }

    void serve(QLocalSocket* peer) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > MAX_REQUEST) peer->abort();
                return;
            }
            const QByteArray line = peer->readLine(MAX_REQUEST).trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.isEmpty() || words.size() > 2 || words.front() != RAISE) {
                peer->abort();
                return;
            }
            peer->write(QByteArray(ANSWER) + '\n');
            peer->flush();
            peer->disconnectFromServer();
            asked(words.size() == 2 ? checked_token(QString::fromLatin1(words[1])) : QString());
        });
    }
};

QString FolderClaim::server_name(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    // In the user's runtime folder, which only the user can enter.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/pingpong-slot-%1-%2.sock")
                     .arg(static_cast<qulonglong>(st.st_dev), 0, 16)
                     .arg(static_cast<qulonglong>(st.st_ino), 0, 16);
}

FolderClaim::FolderClaim(const std::filesystem::path& folder, int wait_ms) : folder_(folder) {
    const QString name = server_name(folder);
    auto lock = std::make_unique<QLockFile>(QString::fromStdString((folder / LOCK_FILE).string()));
    // Held for the whole run: never stale by age, only when its copy is gone.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    if (!locked && lock->error() == QLockFile::LockFailedError) {
        outcome_ = ask_to_raise(name, wait_ms) ? Outcome::handed_over : Outcome::not_handed_over;
        return;
    }
    if (!locked) {
        // The folder takes no lock file (read-only, say): the server alone keeps a second copy
        // out, as long as it is there to answer.
        qCWarning(lc_app) << "no lock file in" << QString::fromStdString(folder.string())
                          << "(" << (lock->error() == QLockFile::PermissionError ? "permission denied" : "unknown error")
                          << "); only the running copy's answer keeps a second one out";
        lock.reset();
        if (ask_to_raise(name, 0)) {
            outcome_ = Outcome::handed_over;
            return;
        }
    }
    held_ = std::make_unique<Held>();
    held_->lock = std::move(lock);
    if (name.isEmpty()) return;
    // Whatever answers under this name now is left by a copy that is gone: this one holds the lock.
    QLocalServer::removeServer(name);
    held_->server.setSocketOptions(QLocalServer::UserAccessOption);
    Held* held = held_.get();
    QObject::connect(&held_->server, &QLocalServer::newConnection, &held_->server, [held] {
        while (QLocalSocket* peer = held->server.nextPendingConnection()) held->serve(peer);
    });
    if (!held_->server.listen(name))
        qCWarning(lc_app) << "a second start cannot reach this copy:" << held_->server.errorString();
}

FolderClaim::~FolderClaim() = default;

void FolderClaim::on_raise(QObject* context, std::function<void(const QString& token)> raise) {
    if (!held_) return;
    held_->context = context;
    held_->context_given = true;
    held_->raise = std::move(raise);
    if (held_->pending) {
        const QString token = *held_->pending;
        held_->pending.reset();
        held_->asked(token);
    }
}

void bring_to_front(QWidget& window, const QString& activation_token) {
    // Wayland lets a window take the focus only with a token from the desktop; the toolkit's
    // activation takes it from this variable.
    if (!activation_token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activation_token.toLatin1());
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

std::string already_running_text(const std::filesystem::path& folder) {
    return "The game is already running in this folder:\n" + folder.string() +
           "\n\nIt did not answer when asked to come to the front, so this start ends here and "
           "changes nothing. Close the other copy, or wait until it has finished starting, and "
           "try again.";
}

int leave_to_first_copy(const FolderClaim& claim) {
    if (claim.outcome() == FolderClaim::Outcome::handed_over) return 0;
    QMessageBox::warning(nullptr, QString::fromUtf8(ALREADY_RUNNING_TITLE),
                         QString::fromStdString(already_running_text(claim.folder())));
    return 1;
}

}  // namespace slot
