// Loading, opening, dropping, reloading and polling the current file; the window's drag and
// drop events hand a dropped file to the drop road.
//
// The current file is Button4's tool tip (currentFile()); FileTime is the probe value taken after
// the last load made here (start-up loads record none, so the first tick after one reloads once). A
// failed open leaves everything but the dialog's file name; a failed reload forgets the current
// file before it says so, so that ticks arriving while the message is up find nothing to poll.
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <exception>

#include "ui/message_box.h"
#include "ui/tform1.h"
#include "ui/tform1_shared.h"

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

QString TForm1::currentFile() const {
    return Button4->toolTip();
}

void TForm1::setCurrentFile(const QString& path) {
    Button4->setToolTip(path);
}

bool TForm1::loadFile(const QString& path) {
    if (!AllLines.load(toLocalBytes(path), codePageChoice_)) {
        return false;
    }
    // The rows indexed the previous lines; the filter that follows every load lists new ones.
    emptyResultList();
    return true;
}

bool TForm1::loadAndFilter(const QString& path) {
    try {
        if (!loadFile(path)) {
            return false;
        }
        Button1Click();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TForm1::openPath(const QString& path) {
    if (!loadAndFilter(path)) {
        return false;
    }
    setKeywordText(QString());
    Edit1->setFocus();
    FileTime = probeTime(path);
    setCurrentFile(path);
    return true;
}

void TForm1::Button4Click() {
    const DialogStart start = dialogStart(*OpenDialog1);
    if (OpenDialog1->exec() != QDialog::Accepted) {
        restoreStart(*OpenDialog1, start);
        return;
    }
    const QString chosen = namedFile(*OpenDialog1);
    if (chosen.isEmpty() || !openPath(chosen)) {
        showErrorMessage(this, QStringLiteral("OPENできません"));
    }
}

void TForm1::FormDropFiles(const QString& path) {
    raise();
    activateWindow();
    // The dialog keeps the dropped name, so the next open starts from it even when this load
    // fails. The path loaded is the one dropped, never the dialog's reading of it.
    OpenDialog1->selectFile(path);
    openPath(path);  // a dropped file that fails is not reported
    QCoreApplication::processEvents();
}

void TForm1::SpeedButton3Click() {
    if (currentFile().isEmpty()) {
        Button4Click();
        return;
    }
    if (!loadAndFilter(currentFile())) {
        setCurrentFile(QString());
        showErrorMessage(this, QStringLiteral("再読込できません"));
        return;
    }
    Edit1->setFocus();
    // Read again: focusing the keyword box handles pending events, a tick among them.
    FileTime = probeTime(currentFile());
}

void TForm1::Timer1Timer() {
    const QString path = currentFile();
    if (path.isEmpty()) {
        return;
    }
    // Any difference counts: a newer save, an older copy put back, or a file gone (0).
    if (probeTime(path) != FileTime) {
        SpeedButton3Click();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            const QString path = url.toLocalFile();
            runGuarded([this, path] { FormDropFiles(path); });
            return;
        }
    }
}
