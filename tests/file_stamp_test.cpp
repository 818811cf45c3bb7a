// The file stamp a reload is decided on: every kind of change a poll must see changes it, also
// within one second, and looking leaves it as it is.
#include "core/store/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace narrowby {
namespace {

using ScratchDir = test::ScratchDir;

// Sets the access time along with the modification time. It has to be called after the last write
// to the file, since a write moves the modification time to the present. A failed assertion leaves
// only this function, not the test that called it.
void setModificationTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

// A file another program holds open for writing is looked at all the same.
TEST(FileStampProbe, WorksOnAFileHeldOpenForWriting) {
    ScratchDir dir;
    const std::string file = dir.write("t.txt", "x");
    setModificationTime(file, 1600000000, 0);
    std::ofstream writer(file, std::ios::app);
    ASSERT_TRUE(writer.is_open());
    EXPECT_TRUE(probeFileStamp(file).exists);
    EXPECT_EQ(probeFileStamp(file).seconds, 1600000000);
}

// A missing file compares equal to a default stamp, so two polls of a path that stays missing show
// no change.
TEST(FileStampProbe, MissingPathGivesNoStamp) {
    ScratchDir dir;
    for (const std::string& path : {dir.file("missing.txt"), std::string(), dir.file("no/such")}) {
        EXPECT_FALSE(probeFileStamp(path).exists) << path;
        EXPECT_EQ(probeFileStamp(path), FileStamp{}) << path;
    }
}

// Each change is made with the modification time put back into the second it had before, as a
// write lands within the second of the last load.
TEST(FileStampProbe, EveryChangeWithinOneSecondChangesTheStamp) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&, const std::string&)> change;
        long nanoseconds;  // the time within the same second after the change
    };
    const std::vector<Case> cases = {
        {"appended, time a little later",
         [](const ScratchDir&, const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more\n";
         },
         200000000},
        {"appended, the very same time",
         [](const ScratchDir&, const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more\n";
         },
         100000000},
        {"rewritten in place, same size, time a little later",
         [](const ScratchDir& dir, const std::string&) { dir.write("log.txt", "LINE\n"); },
         200000000},
        {"replaced by another file of the same size and time",
         [](const ScratchDir& dir, const std::string& path) {
             const std::string other = dir.write("other.txt", "line\n");
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         },
         100000000},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.write("log.txt", "line\n");
        setModificationTime(path, 1700000000, 100000000);
        const FileStamp before = probeFileStamp(path);
        ASSERT_TRUE(before.exists);
        EXPECT_EQ(probeFileStamp(path), before) << c.name << ": looking changed it";
        c.change(dir, path);
        setModificationTime(path, 1700000000, c.nanoseconds);
        EXPECT_NE(probeFileStamp(path), before) << c.name;
        EXPECT_EQ(probeFileStamp(path).seconds, 1700000000) << c.name << ": the same second";
    }
}

TEST(FileStampProbe, FieldsAreTheFilesOwn) {
    ScratchDir dir;
    const std::string path = dir.write("t.txt", "12345");
    setModificationTime(path, 1600000000, 123456789);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const FileStamp stamp = probeFileStamp(path);
    EXPECT_EQ(stamp.seconds, 1600000000);
    EXPECT_EQ(stamp.nanoseconds, 123456789);
    EXPECT_EQ(stamp.size, 5u);
    // The test cannot choose device and inode, so a direct stat of the same file supplies them.
    EXPECT_EQ(stamp.device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(stamp.inode, static_cast<std::uint64_t>(info.st_ino));
}

}  // namespace
}  // namespace narrowby
