// A scratch directory for tests that need real files: made fresh under the system's temporary
// directory and removed, with everything below it, when the object goes.
//
// Invariants: path() is empty only when the directory could not be made (the test has then
// already failed); write() puts the bytes on disk exactly as given, so fixtures holding CR, NUL
// or Shift-JIS trail bytes arrive unchanged, and it replaces a file of the same name.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace narrowby::test {

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "narrowby-test-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            ADD_FAILURE() << "cannot make a scratch directory: " << std::strerror(errno);
        }
    }
    ~ScratchDir() {
        // Links below the directory are removed, never followed; a file made unreadable by a
        // test still goes, since only the directory's own permissions matter for that.
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

    // The path of `name` inside the directory; nothing is made.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Writes `bytes` as the whole content of `name` and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string path = file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        EXPECT_FALSE(out.fail()) << "cannot write " << path;
        return path;
    }

  private:
    std::string path_;
};

}  // namespace narrowby::test
