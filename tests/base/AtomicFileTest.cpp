// The one writer of every file the program writes: whole or not at all, and private where the
// file holds a customer's data.
#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/FileSizeLimit.h"
#include "base/TempDir.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::TempDir;

struct AccessCase {
    const char* name;
    FileAccess access;
    std::optional<mode_t> before;  // the old file's mode; none: there is no old file
    mode_t after;
};

class FileAccessMode : public ::testing::TestWithParam<AccessCase> {};

TEST_P(FileAccessMode, IsTheOldFilesOrTheUsersAlone) {
    const AccessCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("f.txt");
    if (c.before) {
        TempDir::write(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), *c.before), 0);
    }
    const mode_t mask = ::umask(022);
    const auto saved = ReplaceFileAtomically(path, "new", c.access);
    ::umask(mask);
    ASSERT_TRUE(saved) << saved.reason();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(TempDir::read(path), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Shell, FileAccessMode,
    ::testing::Values(AccessCase{"UsualNew", FileAccess::Usual, std::nullopt, 0644},
                      AccessCase{"UsualKeepsTheOldMode", FileAccess::Usual, 0640, 0640},
                      AccessCase{"PrivateNew", FileAccess::Private, std::nullopt, 0600},
                      AccessCase{"PrivateOverAnOpenFile", FileAccess::Private, 0644, 0600}),
    [](const auto& p) { return std::string(p.param.name); });

// A save cut off in the middle (the disk full) leaves the earlier file whole and no temporary
// file behind, and says why.
TEST(AtomicFile, ACutSaveLeavesTheEarlierFileWhole) {
    TempDir dir;
    const std::string path = dir.file("report.csv");
    TempDir::write(path, "the earlier report");
    std::string reason;
    {
        const FileSizeLimit limit(64);
        const auto saved = ReplaceFileAtomically(path, std::string(4096, 'x'));
        EXPECT_FALSE(saved);
        reason = saved.reason();
    }
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(TempDir::read(path), "the earlier report");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// A record of lines (the visit journal): an append cut off (the disk full) leaves nothing of
// itself, a line a crash left cut short is cut off before the next append, and every later
// append lands after the last whole line.
TEST(AppendToFile, KeepsTheRecordToWholeLines) {
    TempDir dir;
    const std::string path = dir.file("visit.txt");
    ASSERT_TRUE(AppendToFile(path, "head\n", AppendMode::CreateNew));
    {
        const FileSizeLimit limit(10);
        const auto cut = AppendToFile(path, "a line too long to fit\n");
        EXPECT_FALSE(cut);
        EXPECT_EQ(cut.reason(), "File too large");
    }
    EXPECT_EQ(TempDir::read(path), "head\n");
    ASSERT_TRUE(AppendToFile(path, "one\n"));
    // What a crash in the middle of a write leaves.
    TempDir::write(path, TempDir::read(path) + "tw");
    ASSERT_TRUE(AppendToFile(path, "three\n"));
    EXPECT_EQ(TempDir::read(path), "head\none\nthree\n");
    // A record that is only a cut line starts again empty.
    TempDir::write(dir.file("cut.txt"), "no end");
    ASSERT_TRUE(AppendToFile(dir.file("cut.txt"), "first\n"));
    EXPECT_EQ(TempDir::read(dir.file("cut.txt")), "first\n");
}

// Whatever was put where a record is kept, only the record's own regular file is written: a
// symbolic link is not followed (to a file or to a missing one), a pipe does not hang it, and
// AppendExisting never creates the file.
TEST(AppendToFile, WritesOnlyARegularFileOfItsOwn) {
    TempDir dir;
    TempDir::write(dir.file("elsewhere.txt"), "theirs\n");
    ASSERT_EQ(::symlink(dir.file("elsewhere.txt").c_str(), dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("missing.txt").c_str(), dir.file("dangling.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0600), 0);
    for (const char* name : {"link.txt", "dangling.txt", "pipe.txt"}) {
        for (const AppendMode mode : {AppendMode::CreateOrAppend, AppendMode::AppendExisting}) {
            EXPECT_FALSE(AppendToFile(dir.file(name), "mine\n", mode)) << name;
        }
    }
    EXPECT_EQ(TempDir::read(dir.file("elsewhere.txt")), "theirs\n");
    EXPECT_FALSE(fs::exists(dir.file("missing.txt")));
    const auto absent = AppendToFile(dir.file("gone.txt"), "x\n", AppendMode::AppendExisting);
    EXPECT_FALSE(absent);
    EXPECT_FALSE(fs::exists(dir.file("gone.txt")));
    const auto opened = OpenForAppend(dir.file("link.txt"), true);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.reason(), "it is a symbolic link");
}

}  // namespace
}  // namespace calvex
