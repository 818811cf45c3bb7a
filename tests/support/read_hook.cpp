/*
 * Defines pread and pread64 in the program itself; both go through hookedRead, which calls the
 * stored function while the flag is up, then forwards to the next definition.
 */
#include "read_hook.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace narrowby::test {
namespace {

std::function<void(int, off_t)> hook;
std::atomic<bool> hooked{false};

}  // namespace

ReadHook::ReadHook(std::function<void(int fd, off_t offset)> beforeRead) {
    hook = std::move(beforeRead);
    // Raised last: the release pairs with hookedRead's acquire, so a thread that sees true also
    // sees the stored function.
    hooked.store(true, std::memory_order_release);
}

ReadHook::~ReadHook() {
    // Lowered first, so a read that sees false leaves the function alone while it is emptied.
    hooked.store(false, std::memory_order_release);
    hook = nullptr;
}

}  // namespace narrowby::test

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

ssize_t hookedRead(const char* name, int fd, void* into, size_t count, off_t offset) {
    if (narrowby::test::hooked.load(std::memory_order_acquire))
        narrowby::test::hook(fd, offset);
    // RTLD_NEXT skips the definitions here; finding them again would recurse without end.
    static const auto next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, name));
    return next(fd, into, count, offset);
}

}  // namespace

// Found before the C library's (and a sanitizer's) by every caller in the program.
extern "C" ssize_t pread(int fd, void* into, size_t count, off_t offset) {
    return hookedRead("pread", fd, into, count, offset);
}

extern "C" ssize_t pread64(int fd, void* into, size_t count, off_t offset) {
    return hookedRead("pread64", fd, into, count, offset);
}
