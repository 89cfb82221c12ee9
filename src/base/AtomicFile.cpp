#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace calvex {

namespace {

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FileResult<> ReplaceFileAtomically(const std::string& path, const std::string& contents,
                                   FileAccess access, const std::function<bool()>& beforeRename) {
    // The first system error met is the one reported.
    int error = 0;
    const auto note = [&error](bool ok) {
        if (!ok && error == 0) error = errno;
        return ok;
    };
    std::string tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return FileResult<>::Failed(std::strerror(errno));
    // Private: the user alone. Usual: the old file's permissions, the usual ones for a new file.
    mode_t mode = 0600;
    if (access == FileAccess::Usual) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
    }
    bool ok =
        note(::fchmod(fd, mode) == 0) && note(writeAll(fd, contents)) && note(::fsync(fd) == 0);
    ok = note(::close(fd) == 0) && ok;
    if (ok && beforeRename) ok = beforeRename();
    if (ok) ok = note(::rename(tmpl.c_str(), path.c_str()) == 0);
    if (!ok) {
        ::unlink(tmpl.c_str());
        return FileResult<>::Failed(error != 0 ? std::strerror(error) : "abandoned");
    }
    // Make the rename itself durable.
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

FileResult<int> OpenForAppend(const std::string& path, bool create, bool mustBeNew) {
    // A link placed where a record is kept is never followed, and only a regular file is
    // written: what the program appends never lands in another file or a device.
    // Readable too, so that the caller can look at the file's end through the same descriptor.
    int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (create) flags |= O_CREAT;
    if (mustBeNew) flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return FileResult<int>::Failed(errno == ELOOP ? "it is a symbolic link"
                                                      : std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return FileResult<int>::Failed(std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileResult<int>::Failed("it is not a regular file");
    }
    // Opened without blocking so that a pipe put in its place cannot hang the program; writes
    // to the file block as usual.
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

FileResult<> AppendToFile(const std::string& path, const std::string& contents, AppendMode mode) {
    const auto opened =
        OpenForAppend(path, mode != AppendMode::AppendExisting, mode == AppendMode::CreateNew);
    if (!opened) return FileResult<>::Failed(opened.reason());
    const int fd = *opened;
    int error = 0;
    struct stat st {};
    off_t size = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    // A line cut short by an earlier failure or a crash is cut off first: every line after it
    // would otherwise be read as part of it.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') {
        off_t whole = 0;
        std::string tail(static_cast<std::size_t>(std::min<off_t>(size, 1 << 20)), '\0');
        const off_t from = size - static_cast<off_t>(tail.size());
        if (::pread(fd, tail.data(), tail.size(), from) == static_cast<ssize_t>(tail.size())) {
            const auto nl = tail.find_last_of('\n');
            if (nl != std::string::npos) whole = from + static_cast<off_t>(nl) + 1;
        }
        if (::ftruncate(fd, whole) == 0) size = whole;
    }
    if (!writeAll(fd, contents) || ::fdatasync(fd) != 0) {
        error = errno;
        // Nothing of a failed append stays (a full disk takes part of a line): the file ends
        // with its last whole line, and the next append goes on from there.
        if (size >= 0) ::ftruncate(fd, size);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return FileResult<>::Failed(std::strerror(error));
    return {};
}

}  // namespace calvex
