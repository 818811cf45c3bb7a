// Reloads of one file through the window's file session, as the reload button makes them,
// timed, with the memory the process holds after each and at its peak during each: what the
// session keeps between loads, and while one runs, is what the window keeps.
//
//   session_reload FILE [RELOADS]     (default 3 reloads)
//
// Prints, per load, its time, whether the lines were copied or mapped, the resident memory and of
// it the page cache's (a mapped file's pages) and what is lazily freed (the system takes both
// whenever it needs memory), and the rest, which the program holds, after the load and at its
// peak during it (sampled every 2 ms), also as a share of the file's size.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "process_memory.h"
#include "ui/file_session.h"

using narrowby::ui::FileSession;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_reload FILE [RELOADS]\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    const int reloads = argc > 2 ? std::atoi(argv[2]) : 3;
    const double fileMb = static_cast<double>(QFile(path).size()) / (1024 * 1024);
    FileSession file;
    file.setWorkBudget(std::chrono::hours(1));  // every load ends in place
    for (int i = 0; i <= reloads; ++i) {
        bool read = false;
        narrowby::test::PeakSampler sampler;
        const auto start = std::chrono::steady_clock::now();
        file.load(path, i == 0 ? FileSession::LoadKind::Whole : FileSession::LoadKind::GrownOrWhole,
                  [&read](const FileSession::LoadEnd& end) { read = end.read; });
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double peak = static_cast<double>(sampler.stop()) / 1024;
        if (!read) {
            std::fprintf(stderr, "cannot load %s\n", argv[1]);
            return 2;
        }
        const auto memory = narrowby::test::processMemory();
        if (!memory) {
            std::printf("%s %d: %.0f ms\n", i == 0 ? "load" : "reload", i, ms);
            continue;
        }
        const double held = static_cast<double>(memory->heldKb()) / 1024;
        std::printf(
            "%s %d: %.0f ms, %s, resident %.0f MiB (page cache %.0f MiB, lazily freed %.0f MiB), "
            "held %.0f MiB (%.2f x file), peak held %.0f MiB (%.2f x file)\n",
            i == 0 ? "load" : "reload", i, ms, file.lines().mapped() ? "mapped" : "copied",
            static_cast<double>(memory->residentKb) / 1024,
            static_cast<double>(memory->fileKb()) / 1024,
            static_cast<double>(memory->lazyFreeKb) / 1024, held, held / fileMb, peak,
            peak / fileMb);
    }
    return 0;
}
