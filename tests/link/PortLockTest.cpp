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

// The lock fails closed: without a usable folder, or with a lock file that cannot be had (a
// symbolic link put in its place, a folder under a file), there is no port, and why is said.
TEST(PortLock, WhatCannotBeLockedIsRefused) {
    TempDir dir;
    TempDir::write(dir.file("file"), "");
    const std::string locks = dir.file("locks");
    std::filesystem::create_directories(locks);
    TempDir::write(dir.file("elsewhere"), "theirs");
    std::filesystem::create_symlink(dir.file("elsewhere"), PortLock::FileOf(locks, "/dev/ttyUSB0"));
    struct Case {
        std::string folder;
        const char* says;
    } cases[] = {
        {"", "no private folder"},
        {dir.file("file/under-a-file"), "under-a-file"},
        {locks, "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(PortLock::Take(c.folder, "/dev/ttyUSB0", "calvexadj", why), nullptr) << c.folder;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    EXPECT_EQ(TempDir::read(dir.file("elsewhere")), "theirs");
}

// The folder of the locks is the user's own: the runtime folder when it is private, else one of
// the user's in /tmp, private; a runtime folder others may enter is not used.
TEST(PortLock, TheFolderIsPrivateToTheUser) {
    TempDir dir;
    const std::string run = dir.file("run");
    std::filesystem::create_directories(run);
    ASSERT_EQ(::chmod(run.c_str(), 0700), 0);
    std::string why;
    EXPECT_EQ(PortLock::Folder(run.c_str(), why), run + "/calvexadj/ports") << why;
    struct stat st {};
    ASSERT_EQ(::stat((run + "/calvexadj/ports").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700);

    ASSERT_EQ(::chmod(run.c_str(), 0755), 0);
    EXPECT_EQ(PortLock::Folder(run.c_str(), why), "");
    EXPECT_NE(why.find("not a private folder of this user"), std::string::npos) << why;

    // No runtime folder (sudo, cron): one of this user's own, never a shared one.
    const std::string own = PortLock::Folder(nullptr, why);
    EXPECT_EQ(own, "/tmp/calvexadj-" + std::to_string(::geteuid()) + "/calvexadj/ports") << why;
    ASSERT_EQ(::stat(("/tmp/calvexadj-" + std::to_string(::geteuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

}  // namespace
}  // namespace calvex
