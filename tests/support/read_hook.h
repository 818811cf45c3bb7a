// A test's say in the program's reads of files: while a ReadHook lives, every pread() of the
// program calls it first, on the reading thread, with the descriptor and the offset asked for;
// then the read goes on as the C library does it. So a test can change a file at a chosen point
// of a load. One hook at a time; it must be safe to call from several threads at once, and it
// ends only once no read calls it any more (after the load it watches).
#pragma once

#include <sys/types.h>

#include <functional>

namespace narrowby::test {

class ReadHook {
  public:
    explicit ReadHook(std::function<void(int fd, off_t offset)> beforeRead);
    ~ReadHook();
    ReadHook(const ReadHook&) = delete;
    ReadHook& operator=(const ReadHook&) = delete;
};

}  // namespace narrowby::test
