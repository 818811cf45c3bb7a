/*
 * Reads a file's metadata with one stat call, which follows symbolic links, and narrows its time
 * to 32 bits for callers that store seconds.
 */
#include "core/file_stamp.h"

#include <sys/stat.h>

#include <limits>

namespace narrowby {

FileStamp probeFileStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            true};
}

std::int32_t probeFileTime(const std::string& path) {
    const FileStamp stamp = probeFileStamp(path);
    if (!stamp.exists)
        return 0;
    // Checked before the cast, which would otherwise wrap: 2147483648 gives -1 here, while
    // 2147483647 still passes.
    if (stamp.seconds < 0 || stamp.seconds > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(stamp.seconds);
}

}  // namespace narrowby
