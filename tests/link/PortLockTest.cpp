// One program on a serial device at a time: the lock names who holds it, covers every name of
// one device, and goes with its holder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/TempDir.h"
#include "link/PortLock.h"

namespace calvex {
namespace {

using testing::TempDir;

TEST(PortLock, ASecondTakerIsRefusedWithTheHolderNamedUntilItGoes) {
    TempDir dir;
    const std::string device = dir.file("ttyUSB0");
    TempDir::write(device, "");
    // A stable name of the same device, as /dev/serial/by-id gives.
    std::filesystem::create_symlink(device, dir.file("by-id-adapter"));
    const std::string locks = dir.file("run/ports");

    std::string why;
    auto first = PortLock::Take(locks, device, "calvexadj", why);
    ASSERT_NE(first, nullptr) << why;
    EXPECT_TRUE(why.empty());
    struct stat st {};
    ASSERT_EQ(::stat(PortLock::FileOf(locks, device).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    for (const std::string& name : {device, dir.file("by-id-adapter")}) {
        EXPECT_EQ(PortLock::Take(locks, name, "calvexadj-cli", why), nullptr) << name;
        EXPECT_EQ(why, "in use by calvexadj (process " + std::to_string(::getpid()) + ")");
    }
    // Another device is free.
    EXPECT_NE(PortLock::Take(locks, dir.file("ttyUSB1"), "calvexadj-cli", why), nullptr);

    first.reset();
    auto second = PortLock::Take(locks, dir.file("by-id-adapter"), "calvexadj-cli", why);
    ASSERT_NE(second, nullptr) << why;
    EXPECT_EQ(PortLock::Take(locks, device, "calvexadj", why), nullptr) << "held by the second";
    EXPECT_EQ(why, "in use by calvexadj-cli (process " + std::to_string(::getpid()) + ")");
}

// Without a usable folder the port is not refused: a lock that holds nothing.
TEST(PortLock, NoFolderGivesALockThatHoldsNothing) {
    TempDir dir;
    TempDir::write(dir.file("file"), "");
    std::string why;
    for (const std::string& folder : {std::string(), dir.file("file/under-a-file")}) {
        EXPECT_NE(PortLock::Take(folder, "/dev/ttyUSB0", "calvexadj", why), nullptr) << folder;
        EXPECT_NE(PortLock::Take(folder, "/dev/ttyUSB0", "calvexadj", why), nullptr) << folder;
        EXPECT_TRUE(why.empty());
    }
}

}  // namespace
}  // namespace calvex
