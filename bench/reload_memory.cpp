// Reloads of one file as the window makes them, timed, with the memory the process holds after
// each and at its peak during each: the next load reuses the memory of the lines retired by the
// one before, weighs its copy against the bytes of the lines it replaces (which stay until it
// ends, as the window keeps them for Esc), and the lines it replaces are retired at once (their
// block kept for the next reload, its pages the system's to take back). With --keep, the replaced
// lines are kept as they are until the next reload instead.
//
//   reload_memory [--keep] FILE [RELOADS]     (default 3 reloads)
//
// Prints, per load, its time, whether the bytes were copied or mapped, the resident memory and
// of it the page cache's (a mapped file's pages) and what is lazily freed (the system takes both
// whenever it needs memory), and the rest, which the program holds, after the load and at its
// peak during it (sampled every 2 ms), also as a share of the file's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/store/line_store.h"
#include "process_memory.h"

namespace {

void report(const char* what, int index, double ms, bool mapped, std::uint64_t peakKb,
            double fileMb) {
    const auto memory = narrowby::test::processMemory();
    if (!memory) {
        std::printf("%s %d: %.0f ms\n", what, index, ms);
        return;
    }
    const double held = static_cast<double>(memory->heldKb()) / 1024;
    const double peak = static_cast<double>(peakKb) / 1024;
    std::printf(
        "%s %d: %.0f ms, %s, resident %.0f MiB (page cache %.0f MiB, lazily freed %.0f MiB), "
        "held %.0f MiB (%.2f x file), peak held %.0f MiB (%.2f x file)\n",
        what, index, ms, mapped ? "mapped" : "copied",
        static_cast<double>(memory->residentKb) / 1024,
        static_cast<double>(memory->fileKb()) / 1024,
        static_cast<double>(memory->lazyFreeKb) / 1024, held, held / fileMb, peak, peak / fileMb);
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    if (argc < 2 + keep) {
        std::fprintf(stderr, "usage: reload_memory [--keep] FILE [RELOADS]\n");
        return 2;
    }
    const std::string path = argv[1 + keep];
    const int reloads = argc > 2 + keep ? std::atoi(argv[2 + keep]) : 3;
    using Clock = std::chrono::steady_clock;
    narrowby::LineStore current;
    narrowby::LineStore retired;
    double fileMb = 0;
    for (int i = 0; i <= reloads; ++i) {
        narrowby::LineStore next;
        next.reuseMemoryOf(std::move(retired));
        narrowby::LoadOptions options;
        options.held = current.ownBytes();
        narrowby::test::PeakSampler sampler;
        const auto start = Clock::now();
        if (!next.load(path, options)) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            return 2;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::uint64_t peakKb = sampler.stop();
        const bool mapped = next.mapped();
        fileMb = static_cast<double>(next.content().size()) / (1024 * 1024);
        if (keep)
            retired = std::exchange(current, std::move(next));
        else
            retired.reuseMemoryOf(std::exchange(current, std::move(next)));
        report(i == 0 ? "load" : "reload", i, ms, mapped, peakKb, fileMb);
    }
    return current.lineCount() > 0 ? 0 : 1;
}
