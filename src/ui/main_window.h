// TForm1: narrowby's one window.
//
// The window owns the current file's lines (`AllLines`), the terms of the last filter run
// (`Keywords`), the result limit (`MaxView`), the recorded file time (`FileTime`) and the saved
// tooltip settings. Every search is a click of `Button1`; every reload a click of `SpeedButton3`.
// The result list shows indices into `AllLines` through its model; no line is copied into it.
//
// State kept in controls, as the user sees it:
//   Button4's tool tip   the current file's path (empty: none); read and written only through
//                        currentFile() and setCurrentFile()
//   Button4Tag           1 when the start-up file came from the command line
//   SpeedButton2Tag      0 template panel hidden, 1 shown
//   ListBox1Hint         the text of the list's current line, or of the line under the pointer
//
// The handlers live in files by the road they serve:
//   tform1.cpp            construction, destruction, signal wiring, the guarded runner
//   tform1_form.cpp       building the form, the size rule (resize, docking the result group)
//   tform1_startup.cpp    start-up: settings, command line, start-up file, timer state
//   tform1_keys.cpp       keys, focus moves, the window's event filter
//   tform1_search.cpp     search commands: filter, clear, exit, keyword box, status line
//   tform1_files.cpp      load, open, drop, reload, poll
//   tform1_clipboard.cpp  the list's popup menu: copying
//   tform1_reading.cpp    the list's popup menu: the code page files are read in, the folds
//   tform1_hints.cpp      the list's tooltip, the group boxes' focus colours
//   tform1_about.cpp      the about box, the template panel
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
#include <string>
#include <vector>

#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/text_fold.h"
#include "settings/settings.h"
#include "ui/job_runner.h"
#include "ui/result_list_view.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace narrowby::ui {
class ResultListModel;
}

namespace narrowby::ui {

// What a load job hands to the window: how the load went, the new lines, and the file's time
// taken before its bytes were read (a write during the read is then noticed by the next poll).
struct LoadOutcome {
    LoadResult result;
    LineStore lines;
    std::int32_t fileTime = 0;
    CodePageChoice choice;  // the code page the load was asked for
};

}  // namespace narrowby::ui

// What the window takes from whoever starts it, so tests can start it with any settings file
// and command line.
struct StartupContext {
    QString executablePath;    // the settings file is found beside it
    QStringList arguments;     // after the program name
    QString workingDirectory;  // STARTREADTXT is made absolute against it
};

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(StartupContext context, QWidget* parent = nullptr);
    ~TForm1() override;  // FormDestroy

    // Creation handler: applies the settings, loads the start-up file, runs the filter once.
    // Called once by the caller after construction, before the window is shown. It runs guarded
    // (runGuarded) and applies the timer state last, even when a failure cut it short.
    void FormCreate();

    // Components, in the order of the form.
    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QGroupBox* GroupBox3;
    narrowby::ui::ResultListView* ListBox1;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn9;
    QLabel* Panel1;
    QToolButton* SpeedButton2;
    QPlainTextEdit* Memo1;
    QPushButton* Button4;
    QFileDialog* OpenDialog1;
    QCheckBox* CheckBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N4;
    QAction* N5;
    QAction* N6;
    QMenu* CodePageMenu;
    QAction* CodePageAuto;
    QAction* CodePageSjis;
    QAction* CodePageUtf8;
    QAction* CodePageEucJp;
    QAction* CodePageUtf16;
    QAction* FoldWidthItem;
    QAction* FoldKanaItem;
    QToolButton* SpeedButton3;
    QTimer* Timer1;

    // Data members.
    narrowby::LineStore AllLines;
    std::int32_t MaxView = 0;
    std::vector<std::string> Keywords;
    std::int32_t SavedHintPause = -1;
    QColor SavedHintColor;
    QFont SavedHintFont;
    std::int32_t FileTime = 0;

    // Control state that the original form kept in Tag and Hint properties.
    int Button4Tag = 0;
    int SpeedButton2Tag = 0;
    QString ListBox1Hint;
    // Edit1's input-method mode, applied whenever the box receives the focus.
    narrowby::settings::InputMode Edit1ImeMode = narrowby::settings::InputMode::DontCare;
    // Timer1's interval as the settings give it: an unsigned 32-bit count of milliseconds. The
    // timer ticks only while enabled with an interval from 1 to 2^31 - 1; a longer one (the
    // pattern of a negative setting) never falls due, and 0 never ticks.
    std::uint32_t Timer1Interval = 2000;
    bool Timer1Enabled = false;

    narrowby::ui::ResultListModel* resultModel() const { return model_; }

    // How long a load or a filter runs in place before the window goes on answering and takes
    // its result later (see job_runner.h). Tests set 0 to make every job finish later.
    void setWorkBudget(std::chrono::milliseconds budget) { workBudget_ = budget; }
    // True while a load runs off the window's thread; Esc stops it.
    bool loading() const { return loads_.running(); }
    // Stops the running load; the lines, the list and the status stay as they were.
    void cancelLoad();
    // The code page every load of this window asks for (nullopt: each file's own, detected).
    narrowby::CodePageChoice codePageChoice() const { return codePageChoice_; }
    // The folds every search of this window applies.
    narrowby::FoldOptions foldOptions() const { return fold_; }

    // The current file's path as typed or chosen (empty: none); Button4's tool tip shows it.
    QString currentFile() const;
    void setCurrentFile(const QString& path);

    // Runs `handler`; a failure that escapes it is shown in the failure message box (captioned
    // with the application title) and the program goes on. Every event entry point uses it, and
    // so does FormCreate.
    void runGuarded(const std::function<void()>& handler);

    // Handlers.
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void BitBtn9Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Edit1Change();
    void Edit1Enter();
    void Edit1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void FormResize();
    void FormDropFiles(const QString& path);
    void ListBox1Click();
    void ListBox1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void ListBox1MouseMove(int x, int y);
    void ListBox1MouseLeave();
    void GroupBox1Enter(QGroupBox* sender);
    void GroupBox1Exit(QGroupBox* sender);
    void N1Click();
    void N2Click();
    void N5Click();
    // A code-page item: loads take `choice` from now on, and the current file is read again in
    // it by the reload road.
    void CodePageItemClick(narrowby::CodePageChoice choice);
    // A fold item: the folds follow the items' checks, and the filter runs again.
    void FoldItemClick();
    void Timer1Timer();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildForm();
    void wireEvents();
    // Docks Panel1 (top), Memo1 (bottom, while visible) and ListBox1 (the rest) inside
    // GroupBox3, each with a 3-pixel margin.
    void dockResultGroup();
    // Starts or stops Timer1 by Timer1Enabled and Timer1Interval.
    void applyTimerState();
    // The key-release handlers in key-preview order; `receiver` is the widget the key went to.
    void dispatchKeyRelease(QObject* receiver, int key, Qt::KeyboardModifiers modifiers);
    // Tracks the focus inside this window for the group boxes' and the keyword box's enter and
    // exit handlers; focus leaving for another window or application is not a move.
    void focusMoved(QWidget* now);
    void applySettings();
    // Checks the code-page item of the lines in the list (of the choice while no file is
    // loaded), and the automatic item too while the choice is automatic.
    void updateCodePageChecks();
    // Empties the result list; a change the program makes, never reported as the user's.
    void emptyResultList();
    // What a load road does when its load has ended: `loaded` false when it failed (the lines
    // untouched); `fileTime` is the file's time taken before its bytes were read.
    using LoadDone = std::function<void(bool loaded, std::int32_t fileTime)>;
    // May the load read only what was added to the file since the lines were loaded?
    enum class LoadKind { Whole, GrownOrWhole };
    // The road every load takes (start-up, open, drop, reload): load `path` off the window's
    // thread, then, on it, replace AllLines, filter them with the keyword box's text at that
    // moment, and call `done`. A failure of either step calls done(false) with the lines as they
    // were. A newer load or Esc drops this one: `done` is then never called.
    void loadAndFilter(const QString& path, LoadKind kind, LoadDone done);
    // The open and drop roads after a file is named: load and filter, empty and focus the
    // keyword box, record the file time, make the file current; `failed` runs when the load
    // fails.
    void openPath(const QString& path, std::function<void()> failed);
    // Shows a filter run's lines in the list, the first as the current line, and the status.
    void showFilterResult(narrowby::FilterResult result);
    // The status panel while a load runs: how much of the file is read.
    void showLoadProgress();
    void endLoadProgress(bool restoreStatus);
    // Sets Edit1's text whole (past its typing limit); raises Edit1Change only when it differs.
    void setKeywordText(const QString& text);

    StartupContext context_;
    narrowby::ui::JobRunner<narrowby::ui::LoadOutcome> loads_{this};
    narrowby::ui::JobRunner<narrowby::FilterResult> filters_{this};
    std::chrono::milliseconds workBudget_{50};
    // The running load's progress, read by progressTimer_; null when none runs.
    std::shared_ptr<narrowby::LoadProgress> loadProgress_;
    QTimer* progressTimer_ = nullptr;
    QString statusBeforeLoad_;  // the status panel's text, given back when a load does not end
    // The lines AllLines held before the last load; their memory serves the next load.
    narrowby::LineStore retiredLines_;
    // The code page AllLines were loaded as asked for: a file that grew is read by its new bytes
    // only while the window still asks for it.
    narrowby::CodePageChoice linesChoice_ = narrowby::kAutomaticCodePage;
    narrowby::ui::ResultListModel* model_ = nullptr;
    // True while the program itself changes the list's rows, current line or selection (each
    // such change holds it with a QScopedValueRollback); those changes are not the user's.
    bool programSelecting_ = false;
    // A key release travels from the widget it was sent to up through its parents; it is
    // handled once, where it started.
    const QEvent* keyReleaseSeen_ = nullptr;
    QPointer<QObject> keyReleaseReceiver_;
    QPointer<QWidget> focusInWindow_;  // the control of this window that last had the focus
    // The line under the pointer as last decoded for the list's tooltip (row -1: none). Decoding
    // a line of many megabytes takes seconds, so it is done once per line reached, not per
    // movement; any change of the rows forgets it.
    int hoverRow_ = -1;
    QString hoverText_;
    QMetaObject::Connection hoverRowsWatch_;
    narrowby::CodePageChoice codePageChoice_ = narrowby::kAutomaticCodePage;
    narrowby::FoldOptions fold_;
};

extern TForm1* Form1;
