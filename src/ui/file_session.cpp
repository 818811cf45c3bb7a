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

FileSession::FileSession(QObject* parent) : QObject(parent) {
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { reportProgress(); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { poll(); });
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
    auto progress = std::make_shared<LoadProgress>();
    auto work = [file = toLocalBytes(path), choice = codePageChoice_,
                 current = kind == LoadKind::GrownOrWhole && linesChoice_ == codePageChoice_
                               ? lines_
                               : LineStore(),
                 retired = std::make_shared<LineStore>(std::move(retiredLines_)),
                 progress](const std::atomic<bool>& stop) mutable {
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
        out.result = out.lines.load(file, choice, progress.get());
        return out;
    };
    auto finish = [this, done](LoadOutcome out) {
        if (!out.result) {
            endWithoutLines(done, out.stamp);
            return;
        }
        endProgress();
        retiredLines_.reuseMemoryOf(std::exchange(lines_, std::move(out.lines)));
        linesChoice_ = out.choice;
        done({.read = true, .stamp = out.stamp, .road = out.road});
    };
    // A job that threw (out of memory, say) ends its road as a failed load; the runner then
    // throws what it threw on to the window's guard.
    auto thrown = [this, done] { endWithoutLines(done, FileStamp()); };
    loadProgress_ = progress;
    if (!loads_.start(std::move(work), std::move(finish), workBudget_, std::move(thrown))) {
        reportProgress();
        progressTimer_.start();
    }
}

void FileSession::endWithoutLines(const LoadDone& done, const FileStamp& stamp) {
    endProgress();
    emit failed();
    done({.read = false, .stamp = stamp});
}

void FileSession::cancel() {
    if (!loads_.running())
        return;
    loads_.cancel();
    endProgress();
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
    loadProgress_.reset();
}

}  // namespace narrowby::ui
