// FileSession: the current file, as the window reads it.
//
// Owns the current file's path, the code page loads ask for, the lines (and the block of the ones
// they replaced, which the next load reuses), the code page the lines were asked for, the file
// stamp recorded for polling and the poll's timer, and the one load that may run off the window's
// thread with its progress. It never touches a widget: the window hears what happened through its
// signals and through the continuation each load road hands to load().
//
// Invariants:
// - lines() keeps its address for the session's life; a load replaces its content in one step on
//   the window's thread, and only a load that succeeded does for good. While a whole load runs,
//   lines() holds the lines it has read so far, each time it has read more (linesGrew), and the
//   lines it replaces wait aside: a load that fails or is stopped puts them back (linesRestored),
//   so a failed or cancelled load leaves the lines as they were. A file saved over in place while
//   a whole load copies it is read again (a few times at most): the lines read before go back
//   aside first, so the lines shown only ever grow from one reading of the file.
// - The lines a mapped file is read through are taken as true only while linesTrue() says the
//   file is as it was loaded; once it is not, linesChanged() is said, once, and the window reads
//   the file again.
// - The lines a load replaces are let go of on a thread of their own (a mapped file's unmapping
//   takes time in proportion to its size), or here where no thread can start.
// - At most one load runs; a newer load() or cancel() drops the one before (its continuation is
//   then never called).
// - The path is what was typed or chosen, never rewritten; empty means no current file.
// - fileStamp() changes only through recordFileStamp(); a poll compares the file's stamp with it
//   (time to the nanosecond, size, device and inode), so a write within the second of the last
//   load is noticed too. The poll only says changedOnDisk(); reading the file again is the
//   window's road.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/store/file_stamp.h"
#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "ui/job_runner.h"

namespace narrowby::ui {

// How a load read the file: whole, or only the lines added at its end since the lines were
// loaded, the lines before them kept as they were (so every line keeps its index).
enum class LoadRoad { Whole, Appended };

// What a load job hands back: how the load went, the new lines, and the file's stamp taken before
// its bytes were read (a write during the read is then noticed by the next poll).
struct LoadOutcome {
    LoadResult result;
    LineStore lines;
    FileStamp stamp;
    CodePageChoice choice;  // the code page the load was asked for
    LoadRoad road = LoadRoad::Whole;
};

class FileSession : public QObject {
    Q_OBJECT

  public:
    // May the load read only what was added to the file since the lines were loaded?
    enum class LoadKind { Whole, GrownOrWhole };
    // How a load ended, for the road that asked for it: `read` false when it failed (the lines
    // untouched); `stamp` is the file's stamp taken before its bytes were read; `road` the way a
    // load that read went.
    struct LoadEnd {
        bool read = false;
        FileStamp stamp;
        LoadRoad road = LoadRoad::Whole;
    };
    using LoadDone = std::function<void(const LoadEnd& end)>;

    explicit FileSession(QObject* parent = nullptr);
    ~FileSession() override;

    const LineStore& lines() const { return lines_; }

    QString path() const { return path_; }
    // Makes `path` the current file (empty: none) and says so through pathChanged.
    void setPath(const QString& path);

    const FileStamp& fileStamp() const { return fileStamp_; }
    void recordFileStamp(const FileStamp& stamp) { fileStamp_ = stamp; }

    // The code page every load asks for (nullopt: each file's own, detected).
    CodePageChoice codePageChoice() const { return codePageChoice_; }
    void setCodePageChoice(CodePageChoice choice) { codePageChoice_ = choice; }
    // The code page the lines were read in; the one asked for while no file is loaded.
    std::optional<CodePageId> codePageInUse() const;

    // Where whole loads keep a file's bytes (line_store.h): as the memory allows, unless a test
    // asks for copies or mappings alone.
    void setByteKeeping(ByteKeeping keeping) { keeping_ = keeping; }

    // How long a load runs in place before it goes on off the window's thread (job_runner.h).
    void setWorkBudget(std::chrono::milliseconds budget) { workBudget_ = budget; }
    // Every load's road that goes on later runs under `guard`, which also gets what a load job
    // threw (job_runner.h).
    void setGuard(HandOverGuard guard) { loads_.setGuard(std::move(guard)); }

    // True while a load runs off the window's thread.
    bool loading() const { return loads_.running(); }
    // True while lines() holds the lines a running load has read so far.
    bool linesGrowing() const { return before_.has_value(); }
    // Whether lines() still reads what was loaded: always for lines of their own; for a file read
    // where it lies, while it keeps the size and time it had. When not, says linesChanged(), once
    // for the lines, from the event loop.
    bool linesTrue();
    // Loads `path`, drops any load before it, and calls `done` on the window's thread: before
    // returning when the load ends within the work budget, else later. A load that succeeded has
    // replaced the lines by then; one that failed has said failed() first. A load job that throws
    // fails so too, and what it threw is then thrown on: out of load() within the budget, else
    // into the guard.
    void load(const QString& path, LoadKind kind, LoadDone done);
    // Stops the running load, if any, and says cancelled(); the lines stay as they were.
    void cancel();
    // The poll's interval as the settings give it, an unsigned 32-bit count of milliseconds
    // (2000 until set). Only one from 1 to 2^31 - 1 falls due: 0 never does, and a longer one (the
    // pattern of a negative setting) would fall due only after weeks, so it is never shortened
    // into one that falls due soon.
    void setPollInterval(std::uint32_t milliseconds);
    std::uint32_t pollInterval() const { return pollInterval_; }
    // Switches the poll on or off; it ticks while on with an interval that falls due.
    void setPolling(bool on);
    bool polling() const { return pollTimer_.isActive(); }
    // One poll, as a tick runs it: says changedOnDisk() when the current file should be read
    // again: there is one, no load runs (a load records the stamp when it ends), and its stamp
    // differs from the recorded one in any way (a newer save, an older copy put back, a write
    // within the same second, another file put in its place, or a file gone).
    void poll();

  signals:
    void pathChanged(const QString& path);
    // How much of the file the running load has read, in bytes: once when the load goes off the
    // window's thread, then every 100 milliseconds while it runs.
    void progress(quint64 done, quint64 total);
    // A load ended without new lines; said before its road goes on.
    void failed();
    // cancel() stopped a running load.
    void cancelled();
    // A poll found the current file changed on disk.
    void changedOnDisk();
    // The running whole load has read more lines, now in lines(); `first` the first time.
    void linesGrew(bool first);
    // A load that had shown its first lines ended without new lines, or reads the file again
    // from its start (it was saved over while it was read): lines() holds the lines before it
    // again. Said before failed() or cancelled(), or before the next linesGrew(true).
    void linesRestored();
    // The file the lines are read from changed under them (linesTrue()).
    void linesChanged();

  private:
    // What a running load's thread hands the window's thread: the newest lines it has read. The
    // only state the two share besides the load's progress; guarded by its mutex.
    struct Growth {
        std::mutex mutex;
        std::optional<LineStore> newest;  // guarded by `mutex`
        bool restarted = false;           // guarded by `mutex`: the load reads the file again
    };

    // Ends a load that brought no new lines: progress stops, failed(), then the road goes on.
    void endWithoutLines(const LoadDone& done, const FileStamp& stamp);
    // Takes the newest lines a running load has read, if any, into lines().
    void takeGrowth();
    // Puts the lines a failed or stopped load replaced back.
    void restoreLines();
    // Lets go of `store`, on a thread of its own where one can start.
    void letGo(LineStore store);
    void reportProgress();
    void endProgress();
    void applyPollTimer();

    LineStore lines_;
    // The lines a running whole load replaces, aside while lines_ holds what it has read so far.
    std::optional<LineStore> before_;
    std::shared_ptr<Growth> growth_;  // the running load's; null when none runs
    QTimer growthTimer_;
    bool changeSaid_ = false;  // linesChanged() was said for lines_
    // A thread that lets go of a store, and whether it has ended: the only thing it shares with
    // the session. Joined once ended, and all with the session.
    struct LetGo {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<LetGo> lettingGo_;
    // Holds no lines, only the block of the lines the last load replaced, if no one else read
    // them: its pages are the system's to take back until the next load reuses it.
    LineStore retiredLines_;
    // The code page lines_ were asked for: a file that grew is read by its new bytes only while
    // loads still ask for it.
    CodePageChoice linesChoice_ = kAutomaticCodePage;
    CodePageChoice codePageChoice_ = kAutomaticCodePage;
    QString path_;
    FileStamp fileStamp_;  // none recorded: a file that exists differs from it
    std::chrono::milliseconds workBudget_{50};
    ByteKeeping keeping_ = ByteKeeping::Auto;
    // The running load's progress, read by progressTimer_; null when none runs.
    std::shared_ptr<LoadProgress> loadProgress_;
    QTimer progressTimer_;
    std::uint32_t pollInterval_ = 2000;
    bool pollingWanted_ = false;
    QTimer pollTimer_;
    JobRunner<LoadOutcome> loads_{this};
};

}  // namespace narrowby::ui
