// The window's file roads: open, drop, reload (which also runs when the file session's poll says
// the current file changed on disk), and the load road they share; the window's drag and drop
// events hand a dropped file to the drop road.
//
// The file session keeps the current file and its recorded stamp; the roads decide when each
// changes. The stamp recorded is the file's stamp taken just before the last load made here read
// it (start-up loads record none, so the first tick after one reloads once), so a write that lands
// during a read is noticed by the next tick. A failed open leaves everything but the dialog's file
// name; a failed reload forgets the current file before it says so, so that ticks arriving while
// the message is up find nothing to poll.
//
// A reload that read only lines added at the file's end (a log that grows) keeps every listed
// line in its row, so the user stays where they were: the current line, the selection, the scroll
// position (at the end, if the list was there, showing the new lines) and the focus. A file read
// whole again is listed afresh from its first line, and the focus goes to the keyword box.
//
// While a load runs off the window's thread the status panel shows how far it got, ticks wait,
// and filters wait for it: the filter that follows the load uses the keyword box's text as it is
// then. The open and drop roads empty the box when they start, so that typing during the load
// filters the new lines; an open that fails or is stopped gives the box back its text, unless
// the user has typed since. A load that ends without new lines then leaves the list and the
// status to the search commands (showKeptLines).
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <utility>

#include "ui/context_window.h"
#include "ui/load_progress_text.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"
#include "ui/message_box.h"
#include "ui/result_list_model.h"

using narrowby::ui::FileSession;
using narrowby::ui::LoadRoad;
using narrowby::ui::showErrorMessage;

namespace {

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
// is) and its file type, as its list shows it. A cancelled dialog goes back to it, so that what was
// typed or browsed before cancelling is not offered next time; only a confirmed name is.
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

void MainWindow::loadAndFilter(const QString& path, FileSession::LoadKind kind,
                               FileSession::LoadDone done) {
    // A search still running lists lines about to be replaced: it is owed again.
    if (search_.running()) {
        search_.postpone();
    }
    file_.load(path, kind, [this, path, done = std::move(done)](const FileSession::LoadEnd& end) {
        if (!end.read) {
            done(end);
            return;
        }
        try {
            const bool sameFile = path == file_.path();
            // Lines only added at the end leave every listed line where it was: the filter that
            // lists them again leaves the user where they were in the list.
            if (sameFile && end.road == LoadRoad::Appended) {
                keepListPlace_ = resultList->place();
            }
            // Rows listed from the lines the load handed out while it ran stay until the filter
            // lists the lines anew; rows of the previous lines go.
            keepRowsUntilFiltered_ = std::exchange(rowsOfGrowingLines_, false) &&
                                     growingCodePage_ == file_.lines().codePage().id();
            if (!keepRowsUntilFiltered_) {
                emptyResultList();
            }
            contextLinesReplaced(sameFile);
            filterByKeywords();
        } catch (...) {
            // The road says its own failure; what was thrown is the guard's to show.
            done({.read = false, .stamp = end.stamp});
            throw;
        }
        done(end);
    });
}

void MainWindow::showGrowingLines(bool first) {
    if (first) {
        // The rows indexed the lines the load replaces.
        restartGrowingRows();
        contextLinesReplaced(false);
        rowsOfGrowingLines_ = true;
    }
    filterGrowingLines();
}

void MainWindow::restartGrowingRows() {
    emptyResultList();
    growingSearched_ = 0;
    growingCodePage_ = file_.lines().codePage().id();
    ++growingRows_;
}

void MainWindow::filterGrowingLines() {
    if (!file_.linesGrowing() || search_.running()) {
        return;
    }
    const narrowby::LineStore& lines = file_.lines();
    // The first lines of a file whose code page was not known yet read alike in every code page;
    // once it is, the rows are listed again in it.
    if (lines.codePage().id() != growingCodePage_) {
        restartGrowingRows();
    }
    const std::int32_t limit = search_.resultLimit();
    const int rows = model_->rowCount();
    const bool full = limit <= 0 ? growingSearched_ > 0 : rows >= limit;
    if (growingSearched_ >= lines.lineCount() || full) {
        return;
    }
    const narrowby::LineIndex from = std::exchange(growingSearched_, lines.lineCount());
    applySearchOptions();
    search_.runFrom(keywordBox->text(), from, limit <= 0 ? limit : limit - rows,
                    [this, generation = growingRows_](std::vector<narrowby::LineIndex> found) {
                        if (generation != growingRows_ || !file_.linesGrowing()) {
                            return;
                        }
                        const bool wasEmpty = model_->rowCount() == 0;
                        {
                            const QScopedValueRollback<bool> programMade(programSelecting_, true);
                            if (wasEmpty) {
                                model_->setResults(std::move(found), search_.terms(),
                                                   search_.folds(), search_.readingSets());
                                if (model_->rowCount() > 0) {
                                    resultList->selectionModel()->setCurrentIndex(
                                        model_->index(0, 0), QItemSelectionModel::NoUpdate);
                                }
                            } else {
                                model_->appendResults(found);
                            }
                        }
                        // The lines may have grown again meanwhile.
                        QTimer::singleShot(
                            0, this, [this] { runGuarded([this] { filterGrowingLines(); }); });
                    });
}

void MainWindow::showRestoredLines() {
    emptyResultList();
    rowsOfGrowingLines_ = false;
    ++growingRows_;
    // The load's end (failed or stopped) lists the kept lines.
    search_.postpone();
}

void MainWindow::readChangedFile() {
    if (file_.path().isEmpty() || file_.loading()) {
        return;
    }
    // The rows stay, blank until the file is read again (their lines are no longer taken as
    // true): a file that only grew keeps the user's place in them.
    statusPanel->setText(QStringLiteral(" ファイルが変更されたため再読込します"));
    statusShowsProgress_ = true;
    reloadCurrentFile();
}

void MainWindow::showLoadProgress(quint64 done, quint64 total) {
    statusPanel->setText(narrowby::ui::loadProgressText(done, total));
    statusShowsProgress_ = true;
}

void MainWindow::openPath(const QString& path, std::function<void()> failed) {
    // The box is emptied as the open starts, so that what the user types while the file loads
    // filters its lines; an open that does not end with them gives the box back.
    if (!keywordsBeforeOpen_) {
        keywordsBeforeOpen_ = keywordBox->text();
    }
    setKeywordText(QString());
    keywordBox->setFocus();
    loadAndFilter(path, FileSession::LoadKind::Whole,
                  [this, path, failed = std::move(failed)](const FileSession::LoadEnd& end) {
                      if (!end.read) {
                          giveBackKeywords();
                          failed();
                          return;
                      }
                      keywordsBeforeOpen_.reset();
                      keywordBox->setFocus();
                      file_.recordFileStamp(end.stamp);
                      file_.setPath(path);
                  });
}

void MainWindow::giveBackKeywords() {
    if (!keywordsBeforeOpen_) {
        return;
    }
    const QString before = *std::exchange(keywordsBeforeOpen_, std::nullopt);
    // What the user typed since the open began is theirs to keep.
    if (keywordBox->text().isEmpty()) {
        setKeywordText(before);
    }
}

void MainWindow::openFileDialog() {
    // A dialog that names no file of its own starts in the current file's folder.
    if (dialogStart(*openDialog).name.isEmpty() && !file_.path().isEmpty()) {
        if (const QFileInfo current(file_.path()); current.dir().exists()) {
            openDialog->setDirectory(current.absolutePath());
        }
    }
    const DialogStart start = dialogStart(*openDialog);
    const int answer = openDialog->exec();
    // Keys go to this window again, to the keyword box an open focuses, also where no window
    // manager hands the activation back when the dialog closes.
    activateWindow();
    if (answer != QDialog::Accepted) {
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
    if (file_.path().isEmpty()) {
        openFileDialog();
        return;
    }
    // A reload that drops a running open reads the current file for the keywords it had.
    giveBackKeywords();
    loadAndFilter(file_.path(), FileSession::LoadKind::GrownOrWhole,
                  [this](const FileSession::LoadEnd& end) {
                      if (!end.read) {
                          file_.setPath(QString());
                          if (contextWindow() != nullptr) {
                              contextWindow()->close();
                          }
                          showErrorMessage(this, QStringLiteral("再読込できません"));
                          return;
                      }
                      // A log that only grew is followed where the user reads it; a file read
                      // whole again starts over from the keyword box.
                      if (end.road != LoadRoad::Appended) {
                          keywordBox->setFocus();
                      }
                      // The stamp the file had before it was read: a write during the read shows
                      // at the next tick.
                      file_.recordFileStamp(end.stamp);
                  });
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
