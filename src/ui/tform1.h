// TForm1: narrowby's one window.
//
// The window owns the current file's lines (`AllLines`), the terms of the last filter run
// (`Keywords`), the result limit (`MaxView`), the recorded file time (`FileTime`) and the saved
// tooltip settings. Every search is a click of `Button1`; every reload a click of `SpeedButton3`.
// The result list shows indices into `AllLines` through its model; no line is copied into it.
//
// State kept in controls, as the user sees it:
//   Button4's tool tip   the current file's path (empty: none)
//   Button4Tag           1 when the start-up file came from the command line
//   SpeedButton2Tag      0 template panel hidden, 1 shown
//   ListBox1Hint         the text of the list's current line, or of the line under the pointer
//
// The handlers live in files by the road they serve: tform1.cpp (building, start-up, search
// commands and keys), tform1_files.cpp (open, drop, reload, poll), tform1_clipboard.cpp (popup
// menu), tform1_hints.cpp (list tooltip, focus colours), tform1_about.cpp (about box, template).
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "line_store.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

class ResultListModel;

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
    // Called once by the caller after construction, before the window is shown.
    void FormCreate();

    // Components, in the order of the form.
    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QGroupBox* GroupBox3;
    QListView* ListBox1;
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

    ResultListModel* resultModel() const { return model_; }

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
    void Timer1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildForm();
    void applySettings();
    // Loads `path` into AllLines; false (lines untouched) on failure.
    bool loadFile(const QString& path);
    // Sets Edit1's text whole (past its typing limit); raises Edit1Change only when it differs.
    void setKeywordText(const QString& text);

    StartupContext context_;
    ResultListModel* model_ = nullptr;
    bool programSelecting_ = false;  // selection changes made by the program are not reported
};

extern TForm1* Form1;
