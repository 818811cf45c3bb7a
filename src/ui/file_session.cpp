// Loading the current file off the window's thread, and what a poll compares.
//
// A load job owns what it reads: a view of the current lines (a file that only grew extends
// them, read by its new bytes alone) and the block kept from the lines retired before, which it
// reuses. Its outcome reaches the window's thread in one step; the lines it replaces are retired
// there at once, their block kept with its pages the system's to take back, so that between
// loads the session holds one file's memory.
#include "ui/file_session.h"

#include <atomic>
#include <limits>
#include <utility>

#include "ui/byte_strings.h"

namespace narrowby::ui {

namespace {

// How often the window's thread looks for the lines a running load has read: the first rows of a
// file show within a fraction of a second of its open.
constexpr int kGrowthMs = 40;

// How many times a whole load reads a file that is saved over in place while it is read.
constexpr int kReadsOfASavedFile = 3;

}  // namespace

FileSession::FileSession(QObject* parent) : QObject(parent) {
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { reportProgress(); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { poll(); });
    growthTimer_.setInterval(kGrowthMs);
    connect(&growthTimer_, &QTimer::timeout, this, [this] { takeGrowth(); });
}

FileSession::~FileSession() {
    loads_.cancel();
    for (LetGo& letGo : lettingGo_) {
        letGo.thread.join();
    }
}

void FileSession::setPath(const QString& path) {
    path_ = path;
    emit pathChanged(path_);
}

std::optional<CodePageId> FileSession::codePageInUse() const {
    return lines_.fileCodePage() ? lines_.fileCodePage() : codePageChoice_;
}

void FileSession::load(const QString& path, LoadKind kind, LoadDone done) {
    endProgress();
    restoreLines();
    auto progress = std::make_shared<LoadProgress>();
    auto growth = std::make_shared<Growth>();
    // The lines a whole load replaces are weighed against its copy: a reload never holds two
    // copies of a big file.
    const std::uint64_t held = lines_.ownBytes();
    auto work = [file = toLocalBytes(path), choice = codePageChoice_,
                 current = kind == LoadKind::GrownOrWhole && linesChoice_ == codePageChoice_
                               ? lines_
                               : LineStore(),
                 retired = std::make_shared<LineStore>(std::move(retiredLines_)), progress, growth,
                 held, keeping = keeping_](const std::atomic<bool>& stop) mutable {
        progress->stop = &stop;
        LoadOutcome out;
        out.choice = choice;
        out.stamp = probeFileStamp(file);
        if (current.lineCount() > 0) {
            // Let go of the current lines once read: when they are retired, their block then has
            // no other owner and is kept for the next load.
            const LineStore grownFrom = std::exchange(current, LineStore());
            out.result = grownFrom.loadAppended(file, out.lines, progress.get());
            if (out.result.failure != LoadFailure::NotAppended) {
                out.road = LoadRoad::Appended;
                return out;
            }
        }
        out.lines.reuseMemoryOf(std::move(*retired));
        LoadOptions options;
        options.choice = choice;
        options.progress = progress.get();
        options.held = held;
        options.keeping = keeping;
        options.prefixes = [&growth](const LineStore& prefix) {
            const std::lock_guard lock(growth->mutex);
            growth->newest = prefix;
        };
        out.result = out.lines.load(file, options);
        // A file saved over in place while it was read is read again, as it is now: an editor's
        // save is soon over. The lines handed out so far are taken back first.
        for (int read = 1; out.result.failure == LoadFailure::Changed &&
                           read < kReadsOfASavedFile && !stop.load(std::memory_order_relaxed);
             ++read) {
            {
                const std::lock_guard lock(growth->mutex);
                growth->newest.reset();
                growth->restarted = true;
            }
            out.stamp = probeFileStamp(file);
            out.result = out.lines.load(file, options);
        }
        return out;
    };
    auto finish = [this, done](LoadOutcome out) {
        if (!out.result) {
            endWithoutLines(done, out.stamp);
            return;
        }
        endProgress();
        LineStore replaced = std::exchange(lines_, std::move(out.lines));
        if (before_) {
            replaced = std::move(*before_);
            before_.reset();
        }
        changeSaid_ = false;
        if (replaced.mapped()) {
            letGo(std::move(replaced));
        } else {
            retiredLines_.reuseMemoryOf(std::move(replaced));
        }
        linesChoice_ = out.choice;
        done({.read = true, .stamp = out.stamp, .road = out.road});
    };
    // A job that threw (out of memory, say) ends its road as a failed load; the runner then
    // throws what it threw on to the window's guard.
    auto thrown = [this, done] { endWithoutLines(done, FileStamp()); };
    loadProgress_ = progress;
    growth_ = growth;
    if (!loads_.start(std::move(work), std::move(finish), workBudget_, std::move(thrown))) {
        reportProgress();
        progressTimer_.start();
        growthTimer_.start();
    }
}

void FileSession::takeGrowth() {
    if (growth_ == nullptr) {
        return;
    }
    std::optional<LineStore> newest;
    bool restarted = false;
    {
        const std::lock_guard lock(growth_->mutex);
        newest = std::exchange(growth_->newest, std::nullopt);
        restarted = std::exchange(growth_->restarted, false);
    }
    // The file is read again from its start: the lines read before are no lines of it.
    if (restarted) {
        restoreLines();
    }
    if (!newest) {
        return;
    }
    const bool first = !before_.has_value();
    if (first) {
        before_ = std::move(lines_);
    }
    lines_ = std::move(*newest);
    emit linesGrew(first);
}

void FileSession::restoreLines() {
    if (!before_) {
        return;
    }
    lines_ = std::move(*before_);
    before_.reset();
    emit linesRestored();
}

bool FileSession::linesTrue() {
    if (lines_.unchanged()) {
        return true;
    }
    if (!changeSaid_) {
        changeSaid_ = true;
        QTimer::singleShot(0, this, [this] { emit linesChanged(); });
    }
    return false;
}

void FileSession::letGo(LineStore store) {
    // Threads that have ended are joined first.
    for (std::size_t k = 0; k < lettingGo_.size();) {
        if (lettingGo_[k].ended->load(std::memory_order_acquire)) {
            lettingGo_[k].thread.join();
            lettingGo_.erase(lettingGo_.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    try {
        lettingGo_.reserve(lettingGo_.size() + 1);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // The thread alone holds the store: it goes wherever the thread's function is destroyed.
        std::thread thread([held = std::make_unique<LineStore>(std::move(store)), ended]() mutable {
            held.reset();
            ended->store(true, std::memory_order_release);
        });
        lettingGo_.push_back({std::move(thread), std::move(ended)});
    } catch (...) {
        // No thread can start, or no room for it: the store goes here, and takes its time.
    }
}

void FileSession::endWithoutLines(const LoadDone& done, const FileStamp& stamp) {
    endProgress();
    restoreLines();
    emit failed();
    done({.read = false, .stamp = stamp});
}

void FileSession::cancel() {
    if (!loads_.running())
        return;
    loads_.cancel();
    endProgress();
    restoreLines();
    emit cancelled();
}

void FileSession::setPollInterval(std::uint32_t milliseconds) {
    pollInterval_ = milliseconds;
    applyPollTimer();
}

void FileSession::setPolling(bool on) {
    pollingWanted_ = on;
    applyPollTimer();
}

void FileSession::applyPollTimer() {
    constexpr auto kLongestInterval = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (pollingWanted_ && pollInterval_ != 0 && pollInterval_ <= kLongestInterval) {
        pollTimer_.start(static_cast<int>(pollInterval_));
    } else {
        pollTimer_.stop();
    }
}

void FileSession::poll() {
    if (!path_.isEmpty() && !loads_.running() &&
        probeFileStamp(toLocalBytes(path_)) != fileStamp_) {
        emit changedOnDisk();
    }
}

void FileSession::reportProgress() {
    if (loadProgress_ == nullptr)
        return;
    emit progress(loadProgress_->done.load(std::memory_order_relaxed),
                  loadProgress_->total.load(std::memory_order_relaxed));
}

void FileSession::endProgress() {
    progressTimer_.stop();
    growthTimer_.stop();
    loadProgress_.reset();
    growth_.reset();
}

}  // namespace narrowby::ui
