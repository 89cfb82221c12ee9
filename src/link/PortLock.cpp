/*
 * Gives one process at a time a device, using an exclusive, non-blocking flock on a lock file kept
 * in a private folder. Take resolves the device to its real path, so that different names for one
 * device share a single file. It then opens the file without following a symbolic link, locks it,
 * and writes the holder and the pid into it. On failure it returns null and a reason, naming
 * whoever holds the lock when that can be read. The lock lasts as long as the PortLock's
 * descriptor. StillHeld detects a lock file that was removed or replaced.
 */
#include "link/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace calvex {

namespace {

// The device as the system resolves it; the path as given when it cannot.
std::string Resolved(const std::string& device) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(device, ec);
    // A device that cannot be resolved, for example a missing one, keeps the path as given.
    return ec ? device : real.string();
}

std::string ReadHolder(int fd) {
    std::string text;
    char buffer[128];
    ssize_t n = 0;
    off_t at = 0;
    // Stops at end of file, on a read error, or once at least 512 bytes are in hand.
    while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0 && text.size() < 512) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    // "<holder> <pid>": only letters, digits, '-' and one space are shown of it.
    std::string shown;
    for (const char c : text.substr(0, text.find('\n'))) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == ' ') {
            shown += c;
        }
    }
    const auto space = shown.rfind(' ');
    // Text without a "name pid" pair falls back to a general message. "adj 4321" gives "in use by
    // adj (process 4321)".
    if (shown.empty() || space == std::string::npos || space == 0 || space + 1 == shown.size())
        return "in use by another copy of the program";
    return "in use by " + shown.substr(0, space) + " (process " + shown.substr(space + 1) + ")";
}

}  // namespace

PortLock::~PortLock() {
    // Closing the last descriptor drops the flock, while the file itself stays where it is.
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

std::string PortLock::FileOf(const std::string& folder, const std::string& device) {
    std::string name;
    // Slashes become underscores, so "/dev/ttyS0" gives "<folder>/_dev_ttyS0.lock".
    for (const char c : Resolved(device))
        name += c == '/' ? '_' : c;
    return folder + "/" + name + ".lock";
}

std::unique_ptr<PortLock> PortLock::Take(const std::string& folder, const std::string& device,
                                         const std::string& holder, std::string& reason) {
    reason.clear();
    if (folder.empty()) {
        reason = "cannot lock the device: there is no private folder for its lock";
        return nullptr;
    }
    std::error_code ec;
    // Any error is ignored here, because the open below reports a missing folder with its own
    // reason.
    std::filesystem::create_directories(folder, ec);
    const std::string path = FileOf(folder, device);
    // With O_NOFOLLOW, a symbolic link planted at the path fails with ELOOP instead of being
    // followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = "cannot lock the device: " + path + ": " +
                 (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
        return nullptr;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK rather than wait for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reason = errno == EWOULDBLOCK
                     ? ReadHolder(fd)
                     : "cannot lock the device: " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const std::string text = holder + " " + std::to_string(::getpid()) + "\n";
    // Truncating first means a longer holder line left from an earlier taking cannot leave a tail
    // behind.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // Who holds it stays unsaid; the lock holds all the same.
    }
    return std::unique_ptr<PortLock>(new PortLock(fd, path));
}

bool PortLock::StillHeld() const {
    struct stat held {};
    struct stat named {};
    // A link count of 0 means the file was unlinked while this descriptor still held it.
    if (::fstat(fd_, &held) != 0 || held.st_nlink == 0) return false;
    if (::lstat(path_.c_str(), &named) != 0) return false;
    // A different device or inode at the path means the file was replaced, so the lock no longer
    // guards the name.
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

namespace {

// A folder of this user's own that nobody else may enter, made so when missing; why not, else.
bool PrivateFolder(const std::string& path, std::string& why) {
    // An existing folder is accepted here, and its owner and mode are checked below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link, even one pointing to a folder, fails the
    // S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    // Any group or other permission bit (mode & 077) makes the folder count as not private.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = path +
              ": not a private folder of this user (it must be a folder of the user's "
              "own, mode 0700)";
        return false;
    }
    return true;
}

}  // namespace

std::string PortLock::Folder(const char* xdgRuntimeDir, std::string& why) {
    why.clear();
    std::string runtime;
    // Only an absolute runtime path is used; anything else falls back to a per-user folder under
    // /tmp.
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') {
        runtime = xdgRuntimeDir;
    } else {
        runtime = "/tmp/calvexadj-" + std::to_string(::geteuid());
    }
    // Trailing slashes are trimmed ("/run/user/1000/" becomes "/run/user/1000"), but a lone "/" is
    // kept.
    while (runtime.size() > 1 && runtime.back() == '/')
        runtime.pop_back();
    std::string program = runtime + "/calvexadj";
    if (!PrivateFolder(runtime, why) || !PrivateFolder(program, why) ||
        !PrivateFolder(program + "/ports", why)) {
        // Returns an empty path, which Take refuses with the "no private folder" reason.
        return {};
    }
    return program + "/ports";
}

}  // namespace calvex
