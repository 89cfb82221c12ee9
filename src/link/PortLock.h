#pragma once

#include <memory>
#include <string>

namespace calvex {

// One program on a serial device at a time: the window and the command line take the same lock
// before they open a device, so that two of them never talk over one another to a radio. The
// lock is a file per device (by its resolved path, so that a /dev/serial/by-id name and its
// node are one device) holding who took it; the system releases it when its holder ends, even
// by a crash. Advisory: only the program's own copies heed it.
class PortLock {
  public:
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock();

    // Takes the lock of device in folder for holder (the program's name). Refused when another
    // holds it: reason then names the holder and its process ("in use by calvexadj-cli (process
    // 4711)"). It fails closed: no folder, a lock file that cannot be opened (a symbolic link,
    // no access) or locked is no port, and reason says why.
    static std::unique_ptr<PortLock> Take(const std::string& folder, const std::string& device,
                                          const std::string& holder, std::string& reason);
    // The one folder of the locks of every copy of the program, the window's and the command
    // line's: <runtime>/calvexadj/ports, where runtime is the user's runtime folder
    // (xdgRuntimeDir) or else /tmp/calvexadj-<uid>, made private (0700) and used only when it is
    // a real folder of this user's own that nobody else may enter. Never a folder shared between
    // users. Empty, with why, when there is none.
    static std::string Folder(const char* xdgRuntimeDir, std::string& why);
    // The lock file of device in folder.
    static std::string FileOf(const std::string& folder, const std::string& device);

    // The lock still is the device's: its file has not been removed or replaced since it was
    // taken (a cleaner of old files, a hand), after which another program could take a new one.
    bool StillHeld() const;

  private:
    PortLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

}  // namespace calvex
