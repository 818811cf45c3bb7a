// Loading, opening, dropping, reloading and polling the current file; the window's drag and
// drop events hand a dropped file to the drop road.
//
// The current file is openButton's tool tip (currentFile()); recordedFileTime is the file's time
// taken just before the last load made here read it (start-up loads record none, so the first tick
// after one reloads once), so a write that lands during a read is noticed by the next tick. A
// failed open leaves everything but the dialog's file name; a failed reload forgets the current
// file before it says so, so that ticks arriving while the message is up find nothing to poll.
//
// Loads run off the window's thread (loadAndFilter); while one runs the status panel shows how
// far it got, ticks wait, and filters wait for it: the filter that follows the load uses the
// keyword box's text as it is then. A reload of a file that only grew reads the new bytes alone.
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "ui/main_window.h"
#include "ui/main_window_shared.h"
#include "ui/message_box.h"

using narrowby::ui::LoadOutcome;
using narrowby::ui::showErrorMessage;
using narrowby::ui::toLocalBytes;

namespace {

std::int32_t probeTime(const QString& path) {
    return narrowby::probeFileTime(toLocalBytes(path));
}

// The file the dialog names: the name in its name box, made absolute against its folder (its
// folder itself when the box is empty). The dialog reads a name box holding '"' as a list of
// quoted names ("a" "b"), which would turn a"b.txt into b.txt, so such a name is taken from the
// box whole.
QString namedFile(const QFileDialog& dialog) {
    if (const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        nameBox != nullptr && nameBox->text().contains(QLatin1Char('"'))) {
        return dialog.directory().absoluteFilePath(nameBox->text());
    }
    return dialog.selectedFiles().value(0);
}

// What the open dialog starts with: its folder, the name in its name box (empty when the box
// is) and its filter entry. A cancelled dialog goes back to it, so that what was typed or
// browsed before cancelling is not offered next time; only a confirmed name is.
struct DialogStart {
    QString folder;
    QString name;
    QString filter;
};

DialogStart dialogStart(const QFileDialog& dialog) {
    DialogStart start;
    start.folder = QDir::cleanPath(dialog.directory().absolutePath());
    // With an empty name box the dialog names its folder.
    const QString named = namedFile(dialog);
    if (!named.isEmpty() && QDir::cleanPath(named) != start.folder) {
        start.name = named;
    }
    start.filter = dialog.selectedNameFilter();
    return start;
}

void restoreStart(QFileDialog& dialog, const DialogStart& start) {
    dialog.setDirectory(start.folder);
    dialog.selectNameFilter(start.filter);
    if (!start.name.isEmpty()) {
        dialog.selectFile(start.name);
    } else if (auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        nameBox->clear();  // the dialog offers no call that empties its name box
    }
}

}  // namespace

QString MainWindow::currentFile() const {
    return openButton->toolTip();
}

void MainWindow::setCurrentFile(const QString& path) {
    openButton->setToolTip(path);
}

void MainWindow::loadAndFilter(const QString& path, LoadKind kind, LoadDone done) {
    filters_.cancel();
    endLoadProgress(false);
    auto progress = std::make_shared<narrowby::LoadProgress>();
    // The job owns what it reads: a view of the current lines (a grown file extends them), and
    // the retired lines, whose memory it reuses when no one else reads it any more.
    auto work = [file = toLocalBytes(path), choice = codePageChoice_,
                 current = kind == LoadKind::GrownOrWhole && linesChoice_ == codePageChoice_
                               ? allLines
                               : narrowby::LineStore(),
                 retired = std::make_shared<narrowby::LineStore>(std::move(retiredLines_)),
                 progress](const std::atomic<bool>& stop) {
        progress->stop = &stop;
        LoadOutcome out;
        out.choice = choice;
        out.fileTime = narrowby::probeFileTime(file);
        if (current.lineCount() > 0) {
            out.result = current.loadAppended(file, out.lines, progress.get());
            if (out.result.failure != narrowby::LoadFailure::NotAppended)
                return out;
        }
        out.lines.reuseMemoryOf(std::move(*retired));
        out.result = out.lines.load(file, choice, progress.get());
        return out;
    };
    auto finish = [this, done = std::move(done)](LoadOutcome out) {
        endLoadProgress(!out.result);
        bool loaded = false;
        try {
            if (out.result) {
                retiredLines_ = std::exchange(allLines, std::move(out.lines));
                linesChoice_ = out.choice;
                // The rows indexed the previous lines; the filter lists new ones.
                emptyResultList();
                runFilter();
                loaded = true;
            }
        } catch (const std::exception&) {
            loaded = false;
        }
        done(loaded, out.fileTime);
    };
    statusBeforeLoad_ = statusPanel->text();
    loadProgress_ = progress;
    if (!loads_.start(std::move(work), std::move(finish), workBudget_)) {
        showLoadProgress();
        progressTimer_->start();
    }
}

void MainWindow::showLoadProgress() {
    if (loadProgress_ == nullptr)
        return;
    constexpr double kMegabyte = 1000.0 * 1000.0;
    const double done = static_cast<double>(loadProgress_->done.load(std::memory_order_relaxed));
    const double total = static_cast<double>(loadProgress_->total.load(std::memory_order_relaxed));
    const int percent = total > 0 ? static_cast<int>(done * 100.0 / total) : 0;
    statusPanel->setText(QStringLiteral(" 読込中 %1% (%2 / %3 MB)")
                             .arg(percent)
                             .arg(static_cast<qlonglong>(done / kMegabyte))
                             .arg(static_cast<qlonglong>(total / kMegabyte)));
}

void MainWindow::endLoadProgress(bool restoreStatus) {
    progressTimer_->stop();
    if (loadProgress_ != nullptr && restoreStatus)
        statusPanel->setText(statusBeforeLoad_);
    loadProgress_.reset();
}

void MainWindow::cancelLoad() {
    if (!loads_.running())
        return;
    loads_.cancel();
    endLoadProgress(true);
}

void MainWindow::openPath(const QString& path, std::function<void()> failed) {
    loadAndFilter(path, LoadKind::Whole,
                  [this, path, failed = std::move(failed)](bool loaded, std::int32_t fileTime) {
                      if (!loaded) {
                          failed();
                          return;
                      }
                      setKeywordText(QString());
                      keywordBox->setFocus();
                      recordedFileTime = fileTime;
                      setCurrentFile(path);
                  });
}

void MainWindow::openFileDialog() {
    const DialogStart start = dialogStart(*openDialog);
    if (openDialog->exec() != QDialog::Accepted) {
        restoreStart(*openDialog, start);
        return;
    }
    auto failed = [this] { showErrorMessage(this, QStringLiteral("OPENできません")); };
    const QString chosen = namedFile(*openDialog);
    if (chosen.isEmpty()) {
        failed();
        return;
    }
    openPath(chosen, failed);
}

void MainWindow::openDroppedFile(const QString& path) {
    raise();
    activateWindow();
    // The dialog keeps the dropped name, so the next open starts from it even when this load
    // fails. The path loaded is the one dropped, never the dialog's reading of it.
    openDialog->selectFile(path);
    openPath(path, [] {});  // a dropped file that fails is not reported
    QCoreApplication::processEvents();
}

void MainWindow::reloadCurrentFile() {
    if (currentFile().isEmpty()) {
        openFileDialog();
        return;
    }
    loadAndFilter(currentFile(), LoadKind::GrownOrWhole,
                  [this](bool loaded, std::int32_t fileTime) {
                      if (!loaded) {
                          setCurrentFile(QString());
                          showErrorMessage(this, QStringLiteral("再読込できません"));
                          return;
                      }
                      keywordBox->setFocus();
                      // The time the file had before it was read: a write during the read shows at
                      // the next tick.
                      recordedFileTime = fileTime;
                  });
}

void MainWindow::pollFile() {
    const QString path = currentFile();
    // A load that runs records the file's time when it ends.
    if (path.isEmpty() || loads_.running()) {
        return;
    }
    // Any difference counts: a newer save, an older copy put back, or a file gone (0).
    if (probeTime(path) != recordedFileTime) {
        reloadCurrentFile();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            const QString path = url.toLocalFile();
            runGuarded([this, path] { openDroppedFile(path); });
            return;
        }
    }
}
