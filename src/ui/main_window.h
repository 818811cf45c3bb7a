// MainWindow: narrowby's one window. It builds the controls, wires them, turns what the user
// does into calls on the two sessions, and shows what the sessions say. It holds no file and no
// search state of its own.
//
// Who owns what:
//   FileSession (file_)      the current file's path, the code page loads ask for and the one the
//                            lines were read in, the recorded file stamp, the lines and the retired
//                            store, the running load and its progress, the poll that says the
//                            file changed on disk
//   SearchSession (search_)  the folds, exclusions, the result limit, the terms of the last run,
//                            the running filter and the count of every matching line
//   ResultListModel          the listed lines as indices into the file session's lines (no line
//                            is copied), the marks of the terms
//   ContextWindow            the line it marks and where it is scrolled; it reads the file
//                            session's lines and follows the list's current line
//   KeywordHistory           the recent searches, stepping through them and their drop-down
//   MainWindow               the controls and what only they show: the typed text, AND/OR, live
//                            filtering, the poll's settings, the tooltip settings
//                            saved while the pointer is over the list, the template panel's state,
//                            whether the status panel shows a load's progress, the keyword
//                            text given back when an open does not end
//
// Invariants: every search goes through filterByKeywords() and every reload through
// reloadCurrentFile(), whichever control or key asked for it; the open button's tool tip shows
// the file session's path and is never read back; every event entry point runs its handler
// under runGuarded(). The controls are the window's own: tests reach them by their object names.
//
// The handlers live in files by the road they serve:
//   main_window.cpp            construction, closing, destruction, signal wiring, the guarded
//                              runner
//   main_window_form.cpp       building the form, the size rule (resize, docking the result group)
//   main_window_startup.cpp    start-up: settings, command line, start-up file, timer state
//   main_window_keys.cpp       keys, focus moves, the window's event filter
//   main_window_search.cpp     search commands: filter, clear, exit, keyword box, status line
//   main_window_files.cpp      the load road, open, drop, reload, poll
//   main_window_clipboard.cpp  the list's popup menu: copying, with or without line numbers
//   main_window_context.cpp    the context window: opening, following, F3, after a load; the
//                              list's line numbers
//   main_window_reading.cpp    the list's popup menu: the code page files are read in, the folds
//                              of the search, exclusions, romaji search
//   main_window_hints.cpp      the list's tooltip, the group boxes' focus colours
//   main_window_about.cpp      the about box, the template panel
// main_window_shared.h holds what those files share and nothing else includes.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/romaji/romaji_dictionary.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "settings/settings.h"
#include "ui/file_session.h"
#include "ui/held_keys.h"
#include "ui/line_copy.h"
#include "ui/result_list_view.h"
#include "ui/search_session.h"
#include "ui/window_controls.h"

class QKeyEvent;

namespace narrowby::ui {
class ResultListModel;
class ContextWindow;
}  // namespace narrowby::ui

// What the window takes from whoever starts it, so tests can start it with any settings file
// and command line.
struct StartupContext {
    QString executablePath;    // the settings file is found beside it
    QStringList arguments;     // after the program name
    QString workingDirectory;  // STARTREADTXT is made absolute against it
    // The romaji dictionary's file (tests point it elsewhere).
    QString romajiDictionary = QString::fromLocal8Bit(narrowby::kRomajiDictionaryPath);
};

class MainWindow : public QWidget, private narrowby::ui::WindowControls {
    Q_OBJECT

  public:
    explicit MainWindow(StartupContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creation handler: applies the settings, loads the start-up file, runs the filter once.
    // Called once by the caller after construction, before the window is shown. It runs guarded
    // (runGuarded) and starts polling the file last, even when a failure cut it short.
    void startUp();

    // Runs `handler`; a failure that escapes it is shown in the failure message box (captioned
    // with the application title) and the program goes on. Every event entry point uses it, and
    // so does startUp.
    void runGuarded(const std::function<void()>& handler);

    // The commands the controls run, as a click on them runs them.
    // The filter button: the search session filters the lines by the keyword box's text.
    void filterByKeywords();
    // The reload button: the current file read again (the open dialog when there is none).
    void reloadCurrentFile();
    // The open button: the open dialog, then the open road with the file it names.
    void openFileDialog();
    // A file dropped on the window.
    void openDroppedFile(const QString& path);

    narrowby::ui::ResultListModel* resultModel() const { return model_; }
    narrowby::ui::FileSession& fileSession() { return file_; }
    narrowby::ui::SearchSession& searchSession() { return search_; }
    // The context window, or null until it is first opened.
    narrowby::ui::ContextWindow* contextWindow() const { return contextWindow_; }

    // The result list's hint: the text of its current line, or of the line under the pointer.
    const QString& listHint() const { return listHint_; }
    // The usual tooltip hide pause, saved at the first movement over the list; -1 until then.
    std::int32_t savedTipPause() const { return savedTipPause_; }
    bool templateShown() const { return templateShown_; }
    // Whether the start-up file came from the command line rather than the settings.
    bool startFileFromCommandLine() const { return startFileFromCommandLine_; }

    // How long a load or a filter runs in place before the window goes on answering and takes
    // its result later (see job_runner.h). Tests set 0 to make every job finish later.
    void setWorkBudget(std::chrono::milliseconds budget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Handlers.
    void clearKeywords();
    void exitWindow();
    void showAbout();
    void toggleTemplate();
    void keywordsChanged();
    void keywordBoxEntered();
    void keywordBoxKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void windowKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void resizeResultGroup();
    void showStatusLine();
    void resultListKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void showLineTip(int x, int y);
    void restoreTipSettings();
    void groupEntered(QGroupBox* sender);
    void groupLeft(QGroupBox* sender);
    void copyAllLines();
    void copySelectedLines();
    void copySelectedNumberedLines();
    // Opens the context window on the list's current line (nothing without one) and brings it up.
    void openContextWindow();
    // The list's gutter follows the line-number item's check.
    void applyLineNumbersItem();
    void copyLineToKeywords();
    // A code-page item: loads take `choice` from now on, and the current file is read again in
    // it by the reload road.
    void chooseCodePage(narrowby::CodePageChoice choice);
    // A fold item: the folds follow the items' checks, and the filter runs again.
    void applyFoldItems();
    // The exclusion item: "-term" excludes while it is checked, and the filter runs again.
    void applyExclusionItem();
    // The show-all item: the current search runs again listing every matching line; the
    // searches after it go by the result limit again.
    void showAllLines();
    // The romaji item: romaji search follows its check, and the filter runs again.
    void applyRomajiItem();

    void buildForm();
    void wireEvents();
    // Docks statusPanel (top), templateText (bottom, while visible) and resultList (the rest)
    // inside resultGroup, each with a 3-pixel margin.
    void dockResultGroup();
    // Has the file session poll the current file by autoReload and reloadInterval.
    void applyTimerState();
    // Opens the result list's popup menu below its current line, for the keyboard.
    void showResultMenuAtCurrentLine();
    // A key press or release that went to a window other than this one.
    void keyOutsideWindow(QWidget* widget, const QKeyEvent& key);
    // A key released at `receiver`: dispatched when its press went there too.
    void keyReleased(QObject* receiver, const QKeyEvent& key);
    // The key-release handlers in key-preview order; `receiver` is the widget the key went to,
    // `modifiers` those held when it was pressed.
    void dispatchKeyRelease(QObject* receiver, int key, Qt::KeyboardModifiers modifiers);
    // Tracks the focus inside this window for the group boxes' and the keyword box's enter and
    // exit handlers; focus leaving for another window or application is not a move.
    void focusMoved(QWidget* now);
    void applySettings();
    // Checks the item of the code-page choice alone, and names in the automatic item's caption
    // the code page detection found for the lines in the list while the choice is automatic.
    void updateCodePageChecks();
    // The tool tip's note of a code page chosen in place of detection; empty while detection
    // chooses.
    QString codePageChoiceNote() const;
    // Empties the result list; a change the program makes, never reported as the user's.
    void emptyResultList();
    void copySelection(narrowby::ui::LineNumbering numbering);
    // The open context window shows the list's current line (nothing while it is closed).
    void followCurrentLine();
    // F3 in the context window: the listed line after (or before) `from` becomes the list's
    // current line, and the context window follows.
    void goToListedLine(narrowby::LineIndex from, bool forward);
    // A load put new lines in the file session: the context window keeps its place by number,
    // and when they are the current file's again (`sameFile`) the filter run that follows leaves
    // it there.
    void contextLinesReplaced(bool sameFile);
    // A filter run's lines are in the list: the context window marks its terms and, unless it
    // keeps its place, follows the new current line.
    void contextResultsShown(bool keepPlace);
    // The road every load takes (start-up, open, drop, reload): the file session loads `path`;
    // then, on the window's thread, the filter runs over the new lines with the keyword box's
    // text at that moment, and `done` is called. A failure of either step calls done(false) with
    // the lines as they were; what the filter threw then goes on to the guard. A newer load or
    // Esc drops this one: `done` is then never called.
    void loadAndFilter(const QString& path, narrowby::ui::FileSession::LoadKind kind,
                       narrowby::ui::FileSession::LoadDone done);
    // The open and drop roads after a file is named: empty the keyword box, load and filter,
    // focus the keyword box, record the file stamp, make the file current; `failed` runs when
    // the load fails, after the box has its text back.
    void openPath(const QString& path, std::function<void()> failed);
    // Ends the running open's hold on the keyword box's previous text: the box gets it back
    // unless the user typed since the open emptied it.
    void giveBackKeywords();
    // Shows a filter run's lines in the list, the first as the current line, and the status; or,
    // with `listPlace`, the list where the user was in it (the lines before held the same rows).
    void showFilterResult(std::vector<narrowby::LineIndex> lines,
                          const std::optional<narrowby::ui::ResultListView::Place>& listPlace);
    // After a load that ended without new lines (stopped or failed): the search owed meanwhile
    // runs over the kept lines, else the status line is made again from the list where the panel
    // shows the load's progress (a load that failed in place left everything as it was).
    void showKeptLines();
    // Copies what the controls choose of the search (AND or OR, the folds, exclusions, romaji
    // search) into the search session's options; the limit is the settings'.
    void applySearchOptions();
    // The status panel while a load runs: how much of the file is read, in bytes.
    void showLoadProgress(quint64 done, quint64 total);
    // A running load has read more lines of the file it loads (the file session holds them): the
    // list shows those that match as they come, in file order, up to the limit; the filter that
    // follows the load then lists the whole file's. `first` the first time for the load.
    void showGrowingLines(bool first);
    // Lists the matching lines among those read since the list was last filled, while the lines
    // grow; one run at a time, the next asked for when it ends.
    void filterGrowingLines();
    // Empties the list to list the lines read so far again from the first, in their code page.
    void restartGrowingRows();
    // The lines before a load that had shown its first ones are back: the search runs over them
    // again when the load's end is told.
    void showRestoredLines();
    // The file the lines are read from changed under them: it is read again, and the status
    // panel says why.
    void readChangedFile();
    // The status panel's tool tip from its text and the notes that apply (status_tip.h): a code
    // page chosen in place of detection, the count of every matching line.
    void showStatusTip();
    // Sets keywordBox's text whole (past its typing limit); raises keywordsChanged only when it
    // differs.
    void setKeywordText(const QString& text);

    // The application's tooltip settings as they were before the pointer first moved over the
    // list (savedTipPause_ -1 until then); given back when it leaves.
    std::int32_t savedTipPause_ = -1;
    QColor savedTipColor;
    QFont savedTipFont;

    bool startFileFromCommandLine_ = false;
    bool templateShown_ = false;
    QString listHint_;  // the text of the list's current line, or of the line under the pointer
    // keywordBox's input-method mode, applied whenever the box receives the focus.
    narrowby::settings::InputMode keywordInputMode = narrowby::settings::InputMode::DontCare;
    // The poll's interval as the settings give it: an unsigned 32-bit count of milliseconds
    // (FileSession::setPollInterval says which ones fall due), and whether it polls at all.
    std::uint32_t reloadInterval = 2000;
    bool autoReload = false;

    StartupContext context_;
    narrowby::ui::FileSession file_;
    narrowby::ui::SearchSession search_{file_.lines()};
    // The keyword box's text before a running open emptied it; none while no open runs.
    std::optional<QString> keywordsBeforeOpen_;
    narrowby::ui::ResultListModel* model_ = nullptr;
    bool statusShowsProgress_ = false;  // the status panel shows how far a load got
    // True while the program itself changes the list's rows, current line or selection (each
    // such change holds it with a QScopedValueRollback); those changes are not the user's.
    bool programSelecting_ = false;
    // Made on first opening; closing hides it, so it keeps its size and place.
    narrowby::ui::ContextWindow* contextWindow_ = nullptr;
    // Set by a load of the current file again, for the filter run that follows it: the context
    // window then keeps its place instead of following the list to its first line.
    bool keepContextPlace_ = false;
    // Set by a load that only added lines to the current file, for the filter run that follows
    // it: where the user was in the list, which that run gives back.
    std::optional<narrowby::ui::ResultListView::Place> keepListPlace_;
    // While a load's lines grow: how many of them the list's rows were filtered from, in which
    // code page, and the generation of the rows (a run handed over for an older one is dropped).
    narrowby::LineIndex growingSearched_ = 0;
    std::optional<narrowby::CodePageId> growingCodePage_;
    std::uint64_t growingRows_ = 0;
    // The rows were listed from the lines of the load that runs. Those are the first lines of
    // what it read, so when it ends they stay until the filter over all of it replaces them.
    bool rowsOfGrowingLines_ = false;
    // Set by such a load's end, for the filter run that follows it.
    bool keepRowsUntilFiltered_ = false;
    // Where each key that is down was pressed: a release acts only there.
    narrowby::ui::HeldKeys heldKeys_;
    QPointer<QWidget> focusInWindow_;  // the control of this window that last had the focus
    // The line under the pointer as last decoded for the list's tooltip (row -1: none). Decoding
    // a line of many megabytes takes seconds, so it is done once per line reached, not per
    // movement; any change of the rows forgets it.
    int hoverRow_ = -1;
    QString hoverText_;
    QMetaObject::Connection hoverRowsWatch_;
};
