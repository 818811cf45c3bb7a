/*
 * Fills a FileStamp from stat or fstat; both probes convert through stampOf(), so stamps taken by
 * path and by descriptor can be compared with each other.
 */
#include "core/store/file_stamp.h"

#include <sys/stat.h>

namespace narrowby {

FileStamp probeFileStamp(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so the stamp is that of the link's target.
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return stampOf(info);
}

FileStamp probeFileStamp(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return stampOf(info);
}

FileStamp stampOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            true};
}

}  // namespace narrowby
