/*
 * Turns a SIGBUS inside a claimed address range into a read of zeros, using one static slot table
 * shared by all threads and the signal handler. A claim installs the handler on first use and
 * takes a slot with a compare-and-swap. The handler searches the table by fault address, patches
 * the page and raises the slot's flag, which lost() later reads. A GuardedRegion is just a movable
 * index into that table.
 */
#include "core/store/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace narrowby {
namespace {

// One guarded region. `end` is 0 while the slot is free; a slot is claimed by setting `end`
// from 0, after which `begin` is written and `lost` cleared; the handler looks at a slot only
// when both bounds are set.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};
// A lock inside these atomics could deadlock when the signal interrupts the thread holding it.
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

Slot slots[GuardedRegion::kRegions];
std::uintptr_t pageSize = 4096;
struct sigaction previous {};
std::once_flag installed;
bool installedWell = false;

void passOn(int signal, siginfo_t* info, void* context) {
    // SA_SIGINFO tells which of the two handler fields was set.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    // The default: the program ends by the signal, as it would have without the guard.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        // Rounds down to the page start: with 4096-byte pages, 0x12345 becomes 0x12000.
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        // MAP_FIXED replaces the page in place, so returning from the handler repeats the faulting
        // read, which now succeeds.
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        slot.lost.store(true, std::memory_order_release);
        return;
    }
    passOn(signal, info, context);
}

bool install() {
    std::call_once(installed, [] {
        // Set before sigaction, since the handler's page mask depends on it.
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // SA_NODEFER leaves SIGBUS unblocked while the handler runs, so the raise in passOn acts
        // at once.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installedWell = ::sigaction(SIGBUS, &action, &previous) == 0;
    });
    return installedWell;
}

}  // namespace

std::optional<GuardedRegion> GuardedRegion::claim(const void* begin, std::size_t size) {
    if (size == 0 || !install())
        return std::nullopt;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    for (std::size_t k = 0; k < kRegions; ++k) {
        // Reset for each slot, because a failed exchange overwrites it with that slot's end.
        std::uintptr_t free = 0;
        if (!slots[k].end.compare_exchange_strong(free, from + size, std::memory_order_acq_rel))
            continue;
        slots[k].lost.store(false, std::memory_order_relaxed);
        // Stored last: while begin is 0 the handler skips the slot.
        slots[k].begin.store(from, std::memory_order_release);
        return GuardedRegion(k);
    }
    return std::nullopt;
}

GuardedRegion::GuardedRegion(GuardedRegion&& other) noexcept
    : slot_(std::exchange(other.slot_, kNone)) {}

GuardedRegion& GuardedRegion::operator=(GuardedRegion&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, kNone);
    }
    return *this;
}

GuardedRegion::~GuardedRegion() {
    release();
}

void GuardedRegion::release() {
    if (slot_ == kNone)
        return;
    // Cleared before end, so a slot that looks free to claim() no longer carries the old begin.
    slots[slot_].begin.store(0, std::memory_order_release);
    slots[slot_].end.store(0, std::memory_order_release);
    slot_ = kNone;
}

bool GuardedRegion::lost() const {
    return slot_ != kNone && slots[slot_].lost.load(std::memory_order_acquire);
}

}  // namespace narrowby
