// What the window tests share: a scratch folder holding a fake executable path with its settings
// file and data files, a window started from them, and an answerer for modal message boxes.
// A window started here has its result model under QAbstractItemModelTester from before its
// creation handler on, so every change the window makes to its rows is checked against the
// rules every item model must keep.
//
// The window only needs the executable's path to find its settings, so nothing is executed
// from the folder. Message boxes are modal: the answerer must be running before the code that
// opens one, and it answers each box it finds with Return after noting what the box showed.
#pragma once

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <memory>

#include "ui/code_page_note_text.h"
#include "ui/keyword_history.h"
#include "ui/main_window.h"
#include "ui/result_list_model.h"
#include "ui/result_list_view.h"

namespace window_test {

struct ShownMessage {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

class MessageBoxAnswerer : public QObject {
  public:
    MessageBoxAnswerer() {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { answer(); });
        poll_.start();
    }

    const QList<ShownMessage>& shown() const { return shown_; }
    QStringList texts() const {
        QStringList result;
        for (const ShownMessage& message : shown_) {
            result << message.text;
        }
        return result;
    }

  private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == answered_) {
            return;
        }
        answered_ = box;
        shown_.append({box->text(), box->windowTitle(), box->icon(),
                       static_cast<int>(box->buttons().size())});
        QTest::keyClick(box, Qt::Key_Return);
    }

    QTimer poll_;
    QPointer<QMessageBox> answered_;
    QList<ShownMessage> shown_;
};

class Scratch {
  public:
    // The recent searches of a window started here are kept in the scratch's state folder, and
    // its user settings are looked for in the scratch's configuration folder.
    Scratch() {
        QDir(root_.path()).mkpath(QStringLiteral("work"));
        QDir(root_.path()).mkpath(QStringLiteral("bin"));
        qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toLocal8Bit());
        // No settings of the user's own unless a test writes config/narrowby/narrowby.INI.
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
    }
    // Puts the process back in the directory it was in before enter().
    ~Scratch() {
        if (!previousDir_.isEmpty()) {
            QDir::setCurrent(previousDir_);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Makes `relative` the process's current directory until the scratch is gone, so that
    // arguments, taken as typed, name files in it.
    bool enter(const QString& relative) {
        if (previousDir_.isEmpty()) {
            previousDir_ = QDir::currentPath();
        }
        return QDir::setCurrent(path(relative));
    }

    QString path(const QString& relative) const { return root_.filePath(relative); }
    // The fake executable; its settings file is bin/narrowby.INI.
    QString executable() const { return path(QStringLiteral("bin/narrowby")); }
    // The working directory the window is started in.
    QString workDir() const { return path(QStringLiteral("work")); }

    void writeSettings(const QByteArray& content) const {
        write(QStringLiteral("bin/narrowby.INI"), content);
    }
    void write(const QString& relative, const QByteArray& content) const {
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    // Where the window started by start() reads the romaji dictionary from; empty: the system's.
    QString romajiDictionary;

    // Builds the window and runs its creation handler, as the program's entry does.
    std::unique_ptr<MainWindow> start(const QStringList& arguments = {}) const {
        StartupContext context{executable(), arguments, workDir()};
        if (!romajiDictionary.isEmpty()) {
            context.romajiDictionary = romajiDictionary;
        }
        auto form = std::make_unique<MainWindow>(std::move(context));
        // Owned by the model, so it goes when the window deletes the model.
        new QAbstractItemModelTester(form->resultModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     form->resultModel());
        // Loads and filters end in place however busy the machine is, so a test sees their
        // effects right after the call; tests of work off the window's thread set 0.
        form->setWorkBudget(std::chrono::seconds(60));
        form->startUp();
        return form;
    }

  private:
    QTemporaryDir root_;
    QString previousDir_;
};

// The window's controls, found by their object names as the window names them.
using Controls = narrowby::ui::WindowControls;

// The child of `form` named `name`; a window without it ends the test run, since every test
// after would fail on a null control.
template <typename Control>
Control* control(const MainWindow* form, const char* name) {
    auto* found = form->findChild<Control*>(QLatin1String(name));
    if (found == nullptr) {
        qFatal("the window has no %s", name);
    }
    return found;
}

inline Controls controls(const MainWindow* form) {
    Controls found;
    found.keywordGroup = control<QGroupBox>(form, "keywordGroup");
    found.keywordBox = control<QLineEdit>(form, "keywordBox");
    found.filterButton = control<QPushButton>(form, "filterButton");
    found.clearButton = control<QPushButton>(form, "clearButton");
    found.resultGroup = control<QGroupBox>(form, "resultGroup");
    found.resultList = control<narrowby::ui::ResultListView>(form, "resultList");
    found.aboutButton = control<QToolButton>(form, "aboutButton");
    found.exitButton = control<QPushButton>(form, "exitButton");
    found.statusPanel = control<QLabel>(form, "statusPanel");
    found.templateButton = control<QToolButton>(form, "templateButton");
    found.templateText = control<QPlainTextEdit>(form, "templateText");
    found.openButton = control<QPushButton>(form, "openButton");
    found.openDialog = control<QFileDialog>(form, "openDialog");
    found.liveFilterCheck = control<QCheckBox>(form, "liveFilterCheck");
    found.allTermsRadio = control<QRadioButton>(form, "allTermsRadio");
    found.anyTermRadio = control<QRadioButton>(form, "anyTermRadio");
    found.resultMenu = control<QMenu>(form, "resultMenu");
    found.copyAllAction = control<QAction>(form, "copyAllAction");
    found.copySelectedAction = control<QAction>(form, "copySelectedAction");
    found.copySeparator = control<QAction>(form, "copySeparator");
    found.copyToKeywordsAction = control<QAction>(form, "copyToKeywordsAction");
    found.codePageSeparator = control<QAction>(form, "codePageSeparator");
    found.codePageMenu = control<QMenu>(form, "codePageMenu");
    found.codePageAutoAction = control<QAction>(form, "codePageAutoAction");
    found.codePageSjisAction = control<QAction>(form, "codePageSjisAction");
    found.codePageUtf8Action = control<QAction>(form, "codePageUtf8Action");
    found.codePageEucJpAction = control<QAction>(form, "codePageEucJpAction");
    found.codePageUtf16Action = control<QAction>(form, "codePageUtf16Action");
    found.foldWidthAction = control<QAction>(form, "foldWidthAction");
    found.foldKanaAction = control<QAction>(form, "foldKanaAction");
    found.excludeAction = control<QAction>(form, "excludeAction");
    found.showAllAction = control<QAction>(form, "showAllAction");
    found.clearHistoryAction = control<QAction>(form, "clearHistoryAction");
    found.contextSeparator = control<QAction>(form, "contextSeparator");
    found.showContextAction = control<QAction>(form, "showContextAction");
    found.lineNumbersAction = control<QAction>(form, "lineNumbersAction");
    found.copyNumberedAction = control<QAction>(form, "copyNumberedAction");
    found.romajiAction = control<QAction>(form, "romajiAction");
    found.reloadButton = control<QToolButton>(form, "reloadButton");
    found.keywordHistory = control<narrowby::ui::KeywordHistory>(form, "keywordHistory");
    return found;
}

inline Controls controls(const std::unique_ptr<MainWindow>& form) {
    return controls(form.get());
}

// Shows the window and waits until it takes keyboard input.
inline bool showActive(MainWindow* form) {
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

// What a tooltip's text reads: rich text as a text document shows it, without the empty line a
// table adds above and below itself (a long line's tooltip is laid out in one).
inline QString tipPlainText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    QString text = document.toPlainText();
    if (tip.startsWith(QStringLiteral("<table")) && text.startsWith(u'\n') &&
        text.endsWith(u'\n')) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

// The status panel's tip as far as it repeats the status line (a note of the code page follows).
inline QString statusTipLine(MainWindow* form) {
    return controls(form).statusPanel->toolTip().section(QLatin1Char('\n'), 0, 0);
}

// The status panel's tip as far as a search's notes leave it: the status line, then the code
// page the lines were read in.
inline QString statusTipHead(MainWindow* form) {
    const auto note = form->fileSession().lines().codePageNote();
    return controls(form).statusPanel->text() +
           (note ? QLatin1Char('\n') + narrowby::ui::codePageNoteText(*note) : QString());
}

inline QStringList rowTexts(MainWindow* form) {
    QStringList rows;
    const QAbstractItemModel* model = controls(form).resultList->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data().toString();
    }
    return rows;
}

}  // namespace window_test
