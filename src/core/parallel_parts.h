// Work cut in parts that run at once, one thread a part, and that ends as one call: whatever
// happens on the threads, every part has ended before the call returns or throws.
//
// A part whose thread cannot start (the system's limit of threads or memory reached) runs on the
// calling thread instead, after part 0: the same work, done later. What a part throws is caught
// on its own thread; once every part has ended, the first part's exception, by part order, is
// thrown on to the caller, so a failure reaches the caller as an ordinary exception and never
// ends the program. `abandon` (when given) is called as soon as a part throws, from that part's
// thread, so that the other parts can be told to end early; it must not throw.
#pragma once

#include <cstddef>
#include <functional>

namespace narrowby {

// The threads work is cut for: one per core this process may run on (fewer than the machine's
// under taskset or a cpuset), at most `most`. Eight by default: past that most parts wait on
// memory, not on each other. A pass that maps a file's pages as it reads them, or reads them
// into memory a piece at a time while it indexes them (a load's step), gains up to a thread a
// core (kEveryCore), the mapping or the read being what it waits on.
inline constexpr unsigned kEveryCore = ~0u;
unsigned partThreads(unsigned most = 8);

void runParts(std::size_t parts, const std::function<void(std::size_t part)>& part,
              const std::function<void()>& abandon = {});

}  // namespace narrowby
