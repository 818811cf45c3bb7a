// Opening, dropping, reloading and polling files as the user meets them: the open dialog driven
// like a user drives it, drops built as the window system delivers them, and files rewritten,
// put back or deleted under the running window.
#include <sys/time.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <chrono>
#include <functional>

#include "window_fixture.h"

using namespace window_test;

namespace {

constexpr qint64 kTime = 1600000000;  // a whole second, well inside 32 bits

const QString kDataName = QStringLiteral("data.txt");
const QByteArray kOld = "apple pie\nbanana\n";
const QByteArray kNew = "apple new\ncherry\napple old\n";

bool setModified(const QString& path, qint64 seconds) {
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Answers the modal windows the roads open: every message box with Return, after noting its text
// and the current file at that moment; a file dialog with the next scripted user action.
class ModalAnswerer : public QObject {
  public:
    using DialogAction = std::function<void(QFileDialog*)>;

    explicit ModalAnswerer(MainWindow* form) : form_(form) {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { answer(); });
        poll_.start();
    }

    void onNextDialog(DialogAction action) { dialogActions_.append(std::move(action)); }

    QStringList messages;
    QStringList currentFileAtMessage;
    QList<bool> errorLooks;  // per message: shown as an error message
    int dialogsShown = 0;

  private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box != answered_) {
            answered_ = box;
            messages << box->text();
            // An error message: the error icon, one OK button, no caption of the program's own.
            errorLooks << (box->icon() == QMessageBox::Critical && box->buttons().size() == 1 &&
                           box->windowTitle().isEmpty());
            currentFileAtMessage << controls(form_).openButton->toolTip();
            QTest::keyClick(box, Qt::Key_Return);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal);
                   dialog != nullptr && dialog->isVisible() && !dialogActions_.isEmpty()) {
            ++dialogsShown;
            dialogActions_.takeFirst()(dialog);
        }
    }

    MainWindow* form_;
    QTimer poll_;
    QPointer<QMessageBox> answered_;
    QList<DialogAction> dialogActions_;
};

void cancel(QFileDialog* dialog) {
    dialog->reject();
}

// Types a name into the dialog's file name box and confirms it.
ModalAnswerer::DialogAction typeAndOpen(const QString& name) {
    return [name](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit != nullptr);
        // A user types into the focused name box; one without focus takes the names of the files
        // the dialog selects as it goes, which a busy machine may do after the text is set.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

void drop(MainWindow* form, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    mime.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &dropped);
}

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        dataPath_ = scratch_->path(QStringLiteral("data.txt"));
        scratch_->write(QStringLiteral("data.txt"), kOld);
        QVERIFY(setModified(dataPath_, kTime));
        // The start-up file is named relative to the process's directory, and stays so as the
        // current file.
        QVERIFY(scratch_->enter(QStringLiteral(".")));
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    // The poll reloads at the first tick after a start-up load, then only when the file's time
    // stamp differs from the recorded one, whether newer, older or grown within the same second;
    // the keywords are kept.
    void pollReloadsOnAnyDifference_data() {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("newer save") << qint64{100};
        QTest::newRow("older copy put back") << qint64{-100};
        QTest::newRow("grown within the same second") << qint64{0};
    }
    void pollReloadsOnAnyDifference() {
        QFETCH(qint64, shift);
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        QCOMPARE(form_->fileSession().fileStamp(), narrowby::FileStamp{});

        controls(form_).resultList->setFocus();
        controls(form_).keywordBox->setText(
            QStringLiteral("pie"));  // live filtering is off: nothing runs
        QCOMPARE(rowTexts(form_.get()), (QStringList{"apple pie", "banana"}));
        form_->fileSession().poll();
        QCOMPARE(rowTexts(form_.get()), QStringList{"apple pie"});
        QCOMPARE(form_->fileSession().fileStamp().seconds, kTime);
        QCOMPARE(QApplication::focusWidget(), controls(form_).keywordBox);

        controls(form_).keywordBox->setText(QStringLiteral("banana"));
        form_->fileSession().poll();
        form_->fileSession().poll();
        QCOMPARE(rowTexts(form_.get()), QStringList{"apple pie"});  // unchanged file: no reload

        scratch_->write(QStringLiteral("data.txt"), "apple pie\nbanana bread\n");
        QVERIFY(setModified(dataPath_, kTime + shift));
        form_->fileSession().poll();
        QCOMPARE(rowTexts(form_.get()), QStringList{"banana bread"});
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("banana"));
        QCOMPARE(form_->fileSession().fileStamp().seconds, kTime + shift);
        QCOMPARE(controls(form_).openButton->toolTip(), kDataName);
    }

    // A reload that finds only lines added at the end leaves the user where they read: the
    // current line, the selection, the scroll position and the focus; a list scrolled to its end
    // stays at its end and shows the new lines. A file changed elsewhere is listed afresh.
    void aGrowingLogIsFollowed_data() {
        QTest::addColumn<bool>("atEnd");          // scrolled to the end before the file grows
        QTest::addColumn<bool>("editedInPlace");  // an old line changes too: read whole
        QTest::newRow("reading in the middle") << false << false;
        QTest::newRow("following the end") << true << false;
        QTest::newRow("edited, in the middle") << false << true;
        QTest::newRow("edited, at the end") << true << true;
    }
    void aGrowingLogIsFollowed() {
        QFETCH(bool, atEnd);
        QFETCH(bool, editedInPlace);
        QByteArray log;
        for (int i = 0; i < 100; ++i) {
            log += "line " + QByteArray::number(i) + "\n";
        }
        scratch_->write(kDataName, log);
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        form_->fileSession().poll();  // the first tick after start-up reads the file once
        const Controls c = controls(form_);
        QScrollBar* bar = c.resultList->verticalScrollBar();
        QVERIFY(bar->maximum() > 50);  // far fewer rows show than the file holds

        c.resultList->setFocus();
        const int current = atEnd ? 99 : 45;
        const QModelIndex currentIndex = form_->resultModel()->index(current, 0);
        c.resultList->selectionModel()->setCurrentIndex(currentIndex,
                                                        QItemSelectionModel::ClearAndSelect);
        c.resultList->selectionModel()->select(
            QItemSelection(form_->resultModel()->index(current - 1, 0), currentIndex),
            QItemSelectionModel::Select);
        if (atEnd) {
            c.resultList->scrollToBottom();
        } else {
            bar->setValue(40);
        }
        const int top = bar->value();
        const int oldMaximum = bar->maximum();

        QFile file(dataPath_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (editedInPlace) {
            QCOMPARE(file.write("LINE"), 4);
        }
        QVERIFY(file.seek(file.size()));
        QCOMPARE(file.write("line 100\nline 101\nline 102\n"), 27);
        file.close();
        form_->fileSession().poll();

        QCOMPARE(form_->resultModel()->rowCount(), 103);
        QList<int> selected;
        for (const QModelIndex& index : c.resultList->selectionModel()->selectedIndexes()) {
            selected << index.row();
        }
        std::sort(selected.begin(), selected.end());
        if (editedInPlace) {
            QCOMPARE(c.resultList->currentIndex().row(), 0);
            QCOMPARE(selected, QList<int>());
            QCOMPARE(bar->value(), 0);
            QCOMPARE(QApplication::focusWidget(), c.keywordBox);
            return;
        }
        QCOMPARE(c.resultList->currentIndex().row(), current);
        QCOMPARE(selected, (QList<int>{current - 1, current}));
        QCOMPARE(QApplication::focusWidget(), c.resultList);
        QCOMPARE(bar->maximum(), oldMaximum + 3);
        QCOMPARE(bar->value(), atEnd ? bar->maximum() : top);
        QCOMPARE(c.statusPanel->text(),
                 QStringLiteral(" 検索数 ( %1 / 103 )  全データ数 ( 103 )").arg(current + 1));
    }

    void timerTicksOnItsOwn() {
        scratch_->writeSettings("[NRBY]\nRELOADAUTO=1\nRELOADTIM=50\n");
        form_ = scratch_->start({kDataName});
        controls(form_).keywordBox->setText(QStringLiteral("banana"));
        QVERIFY(showActive(form_.get()));
        QTRY_COMPARE(rowTexts(form_.get()), QStringList{"banana"});
        QTRY_COMPARE(form_->fileSession().fileStamp().seconds, kTime);
    }

    void deletedFileReportsOnceThenStaysSilent() {
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        form_->fileSession().poll();
        QCOMPARE(form_->fileSession().fileStamp().seconds, kTime);
        ModalAnswerer answerer(form_.get());

        QVERIFY(QFile::remove(dataPath_));
        form_->fileSession().poll();
        QCOMPARE(answerer.messages, QStringList{"再読込できません"});
        QCOMPARE(answerer.errorLooks, QList<bool>{true});
        // Ticks arriving while the message is up must find no current file.
        QCOMPARE(answerer.currentFileAtMessage, QStringList{QString()});
        QCOMPARE(controls(form_).openButton->toolTip(), QString());
        QCOMPARE(rowTexts(form_.get()), (QStringList{"apple pie", "banana"}));
        QCOMPARE(form_->fileSession().fileStamp().seconds, kTime);

        form_->fileSession().poll();
        form_->fileSession().poll();
        QCOMPARE(answerer.messages.size(), 1);

        answerer.onNextDialog(cancel);
        QTest::mouseClick(controls(form_).reloadButton, Qt::LeftButton);
        QCOMPARE(answerer.dialogsShown, 1);
        QCOMPARE(answerer.messages.size(), 1);
    }

    void startupFileAppearingLater() {
        auto answerer = std::make_unique<MessageBoxAnswerer>();
        form_ = scratch_->start({QStringLiteral("late.txt")});
        QCOMPARE(answerer->texts().size(), 1);  // the start-up load's own message

        form_->fileSession().poll();  // missing: probes 0, as recorded
        QCOMPARE(answerer->texts().size(), 1);
        QCOMPARE(rowTexts(form_.get()), QStringList());

        scratch_->write(QStringLiteral("late.txt"), "arrived\n");
        form_->fileSession().poll();
        QCOMPARE(rowTexts(form_.get()), QStringList{"arrived"});
        QCOMPARE(answerer->texts().size(), 1);
    }

    void reloadButtonKeepsKeywords() {
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        scratch_->write(QStringLiteral("data.txt"), kNew);
        QTest::mouseClick(controls(form_).reloadButton, Qt::LeftButton);
        QCOMPARE(rowTexts(form_.get()), (QStringList{"apple new", "apple old"}));
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("apple"));
        QCOMPARE(controls(form_).openButton->toolTip(), kDataName);
    }

    // The dialog offers the last file's name selected: what the user types replaces it. Enter
    // while the name box's completion list shows leaves nothing of the dialog on screen, and
    // while the file loads, what the user types goes to the keyword box.
    void typedNameReplacesTheOfferedOne() {
        scratch_->write(QStringLiteral("new.txt"), kNew);
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        QTRY_VERIFY(!form_->fileSession().loading());        // the start's load, on a slow machine
        form_->setWorkBudget(std::chrono::milliseconds(0));  // the load goes on after the open
        ModalAnswerer answerer(form_.get());
        QString offered;
        QString selected;
        QPointer<QWidget> completions;
        bool dialogActive = false;
        bool listed = false;
        bool completionsShown = false;
        answerer.onNextDialog([&](QFileDialog* dialog) {
            // Whatever goes wrong here, the dialog is answered, so that the test goes on.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The dialog's window counts as active while the window it stands over still is;
            // the name box takes typing as a user's only once the dialog itself is.
            dialogActive = QTest::qWaitFor(
                [dialog, edit] {
                    return dialog->isActiveWindow() && edit->hasFocus() && edit->hasSelectedText();
                },
                30000);
            offered = edit->text();
            selected = edit->selectedText();
            // The completion list can only show once the folder is listed, off the dialog's
            // thread.
            auto* listing = dialog->findChild<QFileSystemModel*>();
            const QString folder = QFileInfo(dataPath_).absolutePath();
            listed = listing != nullptr &&
                     QTest::qWaitFor([&] { return listing->rowCount(listing->index(folder)) >= 2; },
                                     30000);
            QTest::keyClicks(edit, QStringLiteral("new.txt"));
            completions = edit->completer()->popup();
            // The list fills once the dialog has read its folder, which takes its time on a
            // busy machine.
            completionsShown = QTest::qWaitFor(
                [&] {
                    edit->completer()->complete();
                    return completions->isVisible();
                },
                30000);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        controls(form_).openDialog->selectFile(dataPath_);
        controls(form_).openButton->setFocus();  // as a click on it leaves it
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).openButton);
        form_->openFileDialog();
        QCOMPARE(offered, QFileInfo(dataPath_).fileName());
        QCOMPARE(selected, offered);
        QVERIFY(dialogActive);
        QVERIFY(listed);
        QVERIFY(completionsShown);
        QVERIFY(completions != nullptr && !completions->isVisible());
        QVERIFY(form_->fileSession().loading());
        QCOMPARE(form_->focusWidget(), controls(form_).keywordBox);
        // Keys typed now reach the keyword box: the window takes the activation back.
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
        QTRY_VERIFY(!form_->fileSession().loading());
        QCOMPARE(answerer.messages, QStringList());
        QTRY_COMPARE(rowTexts(form_.get()), (QStringList{"apple new", "cherry", "apple old"}));
    }

    void openDialog_data() {
        QTest::addColumn<QString>("typed");  // empty: the user cancels
        QTest::addColumn<bool>("liveFilter");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("opened");

        const QStringList before{"apple pie", "banana"};
        QTest::newRow("cancel") << QString() << false << QStringList() << before << false;
        QTest::newRow("missing file")
            << "missing.txt" << false << QStringList{"OPENできません"} << before << false;
        QTest::newRow("file, keywords emptied as the open starts")
            << "new.txt" << false << QStringList()
            << QStringList{"apple new", "cherry", "apple old"} << true;
        QTest::newRow("file, live filtering")
            << "new.txt" << true << QStringList() << QStringList{"apple new", "cherry", "apple old"}
            << true;
    }
    void openDialog() {
        QFETCH(QString, typed);
        QFETCH(bool, liveFilter);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, rows);
        QFETCH(bool, opened);
        const QString newPath = scratch_->path(QStringLiteral("new.txt"));
        scratch_->write(QStringLiteral("new.txt"), kNew);
        QVERIFY(setModified(newPath, kTime + 7));

        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        controls(form_).liveFilterCheck->setChecked(liveFilter);
        if (liveFilter) {
            form_->filterByKeywords();
        }
        const QStringList rowsBefore = rowTexts(form_.get());
        controls(form_).resultList->setFocus();

        ModalAnswerer answerer(form_.get());
        if (typed.isEmpty()) {
            answerer.onNextDialog(cancel);
        } else {
            answerer.onNextDialog(typeAndOpen(scratch_->path(typed)));
        }
        QTest::mouseClick(controls(form_).openButton, Qt::LeftButton);

        QCOMPARE(answerer.dialogsShown, 1);
        QCOMPARE(answerer.messages, messages);
        QCOMPARE(answerer.errorLooks, QList<bool>(messages.size(), true));
        if (opened) {
            QCOMPARE(rowTexts(form_.get()), rows);
            QCOMPARE(controls(form_).keywordBox->text(), QString());
            QCOMPARE(form_->focusWidget(), controls(form_).keywordBox);
            QCOMPARE(form_->fileSession().fileStamp().seconds, kTime + 7);
            QCOMPARE(controls(form_).openButton->toolTip(), newPath);
        } else {
            QCOMPARE(rowTexts(form_.get()), rowsBefore);
            QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("apple"));
            QCOMPARE(form_->fileSession().fileStamp(), narrowby::FileStamp{});
            QCOMPARE(controls(form_).openButton->toolTip(), kDataName);
        }
    }

    void openDialogOffersTheRejectedName() {
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        ModalAnswerer answerer(form_.get());
        const QString missing = scratch_->path(QStringLiteral("missing.txt"));
        answerer.onNextDialog(typeAndOpen(missing));
        form_->openFileDialog();
        QCOMPARE(answerer.messages, QStringList{"OPENできません"});

        QStringList offered;
        answerer.onNextDialog([&offered](QFileDialog* dialog) {
            offered = dialog->selectedFiles();
            dialog->reject();
        });
        form_->openFileDialog();
        QCOMPARE(offered, QStringList{missing});
    }

    // What was typed into a dialog that was then cancelled is not offered next time; the name
    // it started with is.
    void cancelledDialogKeepsItsName_data() {
        QTest::addColumn<bool>("confirmFirst");
        QTest::newRow("after a confirmed file") << true;
        QTest::newRow("with an empty name box") << false;
    }
    void cancelledDialogKeepsItsName() {
        QFETCH(bool, confirmFirst);
        const QString newPath = scratch_->path(QStringLiteral("new.txt"));
        scratch_->write(QStringLiteral("new.txt"), kNew);
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        ModalAnswerer answerer(form_.get());
        if (confirmFirst) {
            answerer.onNextDialog(typeAndOpen(newPath));
            form_->openFileDialog();
            QCOMPARE(controls(form_).openButton->toolTip(), newPath);
        }
        QStringList before;
        answerer.onNextDialog([&before](QFileDialog* dialog) {
            before = dialog->selectedFiles();
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("typed.txt"));
            dialog->reject();
        });
        form_->openFileDialog();
        QStringList offered;
        answerer.onNextDialog([&offered](QFileDialog* dialog) {
            offered = dialog->selectedFiles();
            dialog->reject();
        });
        form_->openFileDialog();

        QCOMPARE(answerer.dialogsShown, confirmFirst ? 3 : 2);
        QCOMPARE(offered, before);
        if (confirmFirst) {
            QCOMPARE(offered, QStringList{newPath});
        }
        QCOMPARE(answerer.messages, QStringList());
    }

    void drops_data() {
        QTest::addColumn<QStringList>("dropped");  // relative to the scratch folder
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("opened");

        // More than 259 bytes in all, each name within the file system's limit.
        const QString deep = QStringLiteral("%1/%1/%1/%1/%1/deep.txt").arg(QString(60, u'd'));
        QTest::newRow("several files, the first loads")
            << QStringList{"new.txt", "data.txt"} << QStringList{"apple new", "cherry", "apple old"}
            << true;
        QTest::newRow("a folder") << QStringList{"folder"} << QStringList{"apple pie", "banana"}
                                  << false;
        QTest::newRow("a missing file")
            << QStringList{"gone.txt"} << QStringList{"apple pie", "banana"} << false;
        QTest::newRow("a long path, taken whole")
            << QStringList{deep} << QStringList{"apple deep", "banana deep"} << true;
    }
    void drops() {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, rows);
        QFETCH(bool, opened);
        scratch_->write(QStringLiteral("new.txt"), kNew);
        QDir root(scratch_->path(QString()));
        root.mkpath(QStringLiteral("folder"));
        for (const QString& name : dropped) {
            if (name.endsWith(QStringLiteral("deep.txt"))) {
                root.mkpath(QFileInfo(name).path());
                scratch_->write(name, "apple deep\nbanana deep\n");
            }
        }
        QStringList paths;
        for (const QString& name : dropped) {
            paths << scratch_->path(name);
        }
        if (dropped.first().endsWith(QStringLiteral("deep.txt"))) {
            QVERIFY(QFile::encodeName(paths.first()).size() > 259);
        }

        form_ = scratch_->start({kDataName});
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        QVERIFY(showActive(form_.get()));
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

        MessageBoxAnswerer answerer;
        drop(form_.get(), paths);

        QTRY_COMPARE(QApplication::activeWindow(), form_.get());
        QCOMPARE(answerer.texts(), QStringList());
        QCOMPARE(rowTexts(form_.get()), rows);
        // The next open starts from the dropped name, loaded or not.
        QCOMPARE(controls(form_).openDialog->directory().absoluteFilePath(
                     controls(form_)
                         .openDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                         ->text()),
                 paths.first());
        QCOMPARE(controls(form_).openButton->toolTip(), opened ? paths.first() : kDataName);
        QCOMPARE(controls(form_).keywordBox->text(), opened ? QString() : QStringLiteral("apple"));
    }

    // A name holding '"' is one name, however it comes: the dialog would read it as a quoted
    // list ("a" "b") and name b.txt.
    void quoteInAName_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("dropped") << "drop";
        QTest::newRow("typed in the dialog") << "typed";
        QTest::newRow("dropped, then offered by the dialog") << "drop, then dialog";
    }
    void quoteInAName() {
        QFETCH(QString, road);
        const QString right = scratch_->path(QStringLiteral("a\"b.txt"));
        scratch_->write(QStringLiteral("a\"b.txt"), "RIGHT\n");
        scratch_->write(QStringLiteral("b.txt"), "WRONG\n");
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        ModalAnswerer answerer(form_.get());

        if (road.startsWith(QStringLiteral("drop"))) {
            drop(form_.get(), {right});
        } else {
            const QString folder = scratch_->path(QString());
            answerer.onNextDialog([folder](QFileDialog* dialog) {
                dialog->setDirectory(folder);
                // The folder is listed off the dialog's thread; a listing that arrives after the
                // name is typed can bring up the name box's completion and take the Return.
                auto* listing = dialog->findChild<QFileSystemModel*>();
                QVERIFY(listing != nullptr);
                QTRY_VERIFY(listing->rowCount(listing->index(folder)) >= 3);
                typeAndOpen(QStringLiteral("a\"b.txt"))(dialog);
            });
            form_->openFileDialog();
        }
        QCOMPARE(rowTexts(form_.get()), QStringList{"RIGHT"});
        QCOMPARE(controls(form_).openButton->toolTip(), right);
        if (road.endsWith(QStringLiteral("dialog"))) {
            scratch_->write(QStringLiteral("a\"b.txt"), "RIGHT again\n");
            answerer.onNextDialog([](QFileDialog* dialog) {
                QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                                Qt::Key_Return);
            });
            form_->openFileDialog();
            QCOMPARE(answerer.dialogsShown, 1);
            QCOMPARE(rowTexts(form_.get()), QStringList{"RIGHT again"});
            QCOMPARE(controls(form_).openButton->toolTip(), right);
        }
        QCOMPARE(answerer.messages, QStringList());
    }

    // The dialog, shown but not yet active, reads a name holding '"' as a quoted list and would
    // put the name it reads (b.txt) in the box once the folder is listed: whether the listing is
    // there when the name arrives, or arrives after it.
    void quoteInANameBeforeTheDialogIsActive_data() {
        QTest::addColumn<bool>("listedFirst");
        QTest::newRow("folder listed first") << true;
        QTest::newRow("folder listed after the name") << false;
    }
    void quoteInANameBeforeTheDialogIsActive() {
        QFETCH(bool, listedFirst);
        QVERIFY(QDir(scratch_->path(QString())).mkpath(QStringLiteral("quoted")));
        scratch_->write(QStringLiteral("quoted/a\"b.txt"), "RIGHT\n");
        scratch_->write(QStringLiteral("quoted/b.txt"), "WRONG\n");
        const QString folder = scratch_->path(QStringLiteral("quoted"));
        form_ = scratch_->start({kDataName});
        QFileDialog* dialog = controls(form_).openDialog;
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* listing = dialog->findChild<QFileSystemModel*>();
        QVERIFY(nameBox != nullptr && listing != nullptr);

        dialog->show();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(dialog->isVisible() && !dialog->isActiveWindow());
        dialog->setDirectory(folder);
        if (listedFirst) {
            QTRY_VERIFY(listing->rowCount(listing->index(folder)) >= 2);
        }
        nameBox->setText(QStringLiteral("a\"b.txt"));
        QTRY_VERIFY(listing->rowCount(listing->index(folder)) >= 2);
        QTest::qWait(100);  // the dialog selects what it reads as the listing comes in
        QCOMPARE(nameBox->text(), QStringLiteral("a\"b.txt"));

        // Once active, the box is the user's to change.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        nameBox->setText(QStringLiteral("b.txt"));
        QTest::qWait(100);
        QCOMPARE(nameBox->text(), QStringLiteral("b.txt"));
        dialog->hide();
    }

    // Each file type lists the files its patterns pass; "すべてのファイル(*.*)" lists every file,
    // a name without a dot too.
    void fileTypesList_data() {
        QTest::addColumn<QString>("type");  // the start of the file type's text
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("text") << "テキスト(.txt)" << QStringList{"a.txt"};
        QTest::newRow("all files")
            << "すべてのファイル(*.*)" << QStringList{"README", "a.txt", "b.csv"};
    }
    void fileTypesList() {
        QFETCH(QString, type);
        QFETCH(QStringList, listed);
        QDir(scratch_->path(QString())).mkpath(QStringLiteral("listing"));
        for (const char* name : {"README", "a.txt", "b.csv"}) {
            scratch_->write(QStringLiteral("listing/") + QLatin1String(name), "line\n");
        }
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        ModalAnswerer answerer(form_.get());
        QStringList shown;
        const QString folder = scratch_->path(QStringLiteral("listing"));
        answerer.onNextDialog([&](QFileDialog* dialog) {
            dialog->setDirectory(folder);
            // Chosen as the user chooses it, by the text the list of file types shows.
            auto* typeList = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(typeList != nullptr);
            for (int i = 0; i < typeList->count(); ++i) {
                if (typeList->itemText(i).startsWith(type)) {
                    dialog->selectNameFilter(typeList->itemText(i));
                }
            }
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            auto names = [view] {
                QStringList result;
                if (view == nullptr) {
                    return result;
                }
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    result << view->model()->index(row, 0, root).data().toString();
                }
                result.sort();
                return result;
            };
            // The folder is read in the background.
            (void)QTest::qWaitFor([&] { return names() == listed; });
            shown = names();
            dialog->reject();
        });
        form_->openFileDialog();
        QCOMPARE(answerer.dialogsShown, 1);
        QCOMPARE(shown, listed);
    }

    // The list of file types shows each type once, as written, the first one chosen; a type
    // chosen before a cancel is chosen again next time.
    void fileTypesShowOnceAndWhole() {
        form_ = scratch_->start({kDataName});
        QVERIFY(showActive(form_.get()));
        ModalAnswerer answerer(form_.get());
        QStringList shown;
        QString chosen;
        answerer.onNextDialog([&](QFileDialog* dialog) {
            auto* typeList = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(typeList != nullptr);
            for (int i = 0; i < typeList->count(); ++i) {
                shown << typeList->itemText(i);
            }
            chosen = typeList->currentText();
            dialog->selectNameFilter(shown.value(2));
            dialog->reject();
        });
        form_->openFileDialog();
        QCOMPARE(shown,
                 (QStringList{"テキスト csv dat(.txt  .csv .dat)", "テキスト(.txt)", "csv(.csv)",
                              "テキストdat(.dat)", "プログラムソース(.h .c .cpp .asm)",
                              "すべてのファイル(*.*)"}));
        QCOMPARE(chosen, shown.first());
        answerer.onNextDialog([&](QFileDialog* dialog) {
            chosen = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
            dialog->reject();
        });
        form_->openFileDialog();
        QCOMPARE(chosen, shown.first());
    }

    // A dialog that names no file of its own starts in the current file's folder, wherever the
    // program was started.
    void dialogStartsInTheCurrentFilesFolder_data() {
        QTest::addColumn<QString>("argument");  // the start-up file, relative to the scratch
        QTest::addColumn<bool>("absolute");
        QTest::newRow("another folder, absolute") << "elsewhere/far.txt" << true;
        QTest::newRow("the working folder, relative") << "data.txt" << false;
    }
    void dialogStartsInTheCurrentFilesFolder() {
        QFETCH(QString, argument);
        QFETCH(bool, absolute);
        QDir(scratch_->path(QString())).mkpath(QStringLiteral("elsewhere"));
        scratch_->write(QStringLiteral("elsewhere/far.txt"), kNew);
        QVERIFY(scratch_->enter(QStringLiteral("work")));
        if (!absolute) {
            scratch_->write(QStringLiteral("work/data.txt"), kOld);
        }
        const QString path =
            scratch_->path(absolute ? argument : QStringLiteral("work/") + argument);
        form_ = scratch_->start({absolute ? path : argument});
        QVERIFY(showActive(form_.get()));
        QCOMPARE(form_->fileSession().path(), absolute ? path : argument);
        ModalAnswerer answerer(form_.get());
        QString folder;
        answerer.onNextDialog([&folder](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        form_->openFileDialog();
        QCOMPARE(answerer.dialogsShown, 1);
        QCOMPARE(QFileInfo(folder).canonicalFilePath(),
                 QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath());
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
    QString dataPath_;
};

QTEST_MAIN(FilesTest)
#include "files_test.moc"
