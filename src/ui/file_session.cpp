// Loading the current file off the window's thread, and what a poll compares.
//
// A load job owns what it reads: a view of the current lines (a file that only grew extends
// them, read by its new bytes alone) and the retired lines, whose memory it reuses when no one
// else reads them any more. Its outcome reaches the window's thread in one step.
#include "ui/file_session.h"

#include <atomic>
#include <utility>

#include "ui/byte_strings.h"

namespace narrowby::ui {

FileSession::FileSession(QObject* parent) : QObject(parent) {
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { reportProgress(); });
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
                 progress](const std::atomic<bool>& stop) {
        progress->stop = &stop;
        LoadOutcome out;
        out.choice = choice;
        out.stamp = probeFileStamp(file);
        if (current.lineCount() > 0) {
            out.result = current.loadAppended(file, out.lines, progress.get());
            if (out.result.failure != LoadFailure::NotAppended)
                return out;
        }
        out.lines.reuseMemoryOf(std::move(*retired));
        out.result = out.lines.load(file, choice, progress.get());
        return out;
    };
    auto finish = [this, done = std::move(done)](LoadOutcome out) {
        endProgress();
        if (!out.result) {
            emit failed();
            done(false, out.stamp);
            return;
        }
        retiredLines_ = std::exchange(lines_, std::move(out.lines));
        linesChoice_ = out.choice;
        done(true, out.stamp);
    };
    loadProgress_ = progress;
    if (!loads_.start(std::move(work), std::move(finish), workBudget_)) {
        reportProgress();
        progressTimer_.start();
    }
}

void FileSession::cancel() {
    if (!loads_.running())
        return;
    loads_.cancel();
    endProgress();
    emit cancelled();
}

bool FileSession::changedOnDisk() const {
    return !path_.isEmpty() && !loads_.running() &&
           probeFileStamp(toLocalBytes(path_)) != fileStamp_;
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
