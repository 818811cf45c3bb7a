// Times the window as a user meets it, in-process (run it with QT_QPA_PLATFORM=offscreen):
//   - start-up with a file on the command line until its first rows are painted (while it may
//     still load) and until the first result is painted;
//   - each keystroke in the keyword box with live filtering on, until the list and the status
//     line are updated and painted;
//   - the context window: opening it on the list's current line until it is painted, and a jump
//     to any place of the file (a scroll-bar drag) until the rows there are painted.
//
//   window_bench FILE [KEYWORD]      (KEYWORD defaults to a rare word: each key is a full scan)
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ui/context_window.h"
#include "ui/main_window.h"
#include "ui/result_list_model.h"

namespace {

// The window's control named `name` (the window names each control as it calls it).
template <typename Control>
Control& control(MainWindow& window, const char* name) {
    auto* found = window.findChild<Control*>(QLatin1String(name));
    if (found == nullptr) {
        std::fprintf(stderr, "the window has no %s\n", name);
        std::exit(1);
    }
    return *found;
}

QString statusText(MainWindow& window) {
    return control<QLabel>(window, "statusPanel").text();
}

// Loads and long filters run off the window's thread: a figure counts until their result is
// shown, which the status panel says. The end of such a job is an event for the window's
// thread, so waiting for events wakes as soon as it comes.
void waitUntilShown(MainWindow& window) {
    auto busy = [&window] {
        const QString status = statusText(window);
        return window.fileSession().loading() || status.startsWith(QStringLiteral(" 読込中")) ||
               status.startsWith(QStringLiteral(" 検索中"));
    };
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double millisecondsOf(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Opens the context window on the list's last row (the farthest listed line), then drags its
// scroll bar to twenty places spread over the file, each painted before the next.
void timeContextWindow(MainWindow& window) {
    const int rows = window.resultModel()->rowCount();
    if (rows == 0) {
        std::puts("context window: no listed line to open it on");
        return;
    }
    auto& resultList = control<QListView>(window, "resultList");
    resultList.setCurrentIndex(window.resultModel()->index(rows - 1, 0));
    QElapsedTimer clock;
    clock.start();
    control<QAction>(window, "showContextAction").trigger();
    narrowby::ui::ContextWindow* context = window.contextWindow();
    if (!QTest::qWaitForWindowExposed(context))
        return;
    context->repaint();
    const double openMs = millisecondsOf(clock);

    QScrollBar* bar = context->lineList()->verticalScrollBar();
    std::vector<double> jumps;
    for (int step = 0; step <= 20; ++step) {
        clock.restart();
        bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * step / 20));
        context->lineList()->viewport()->repaint();
        jumps.push_back(millisecondsOf(clock));
    }
    std::sort(jumps.begin(), jumps.end());
    std::printf(
        "context window on line %llu of %d rows: open and paint %.1f ms; jump and paint, %zu "
        "places: median %.1f ms, max %.1f ms\n",
        static_cast<unsigned long long>(
            window.resultModel()->rowLine(resultList.currentIndex().row()) + 1),
        context->model()->rowCount(), openMs, jumps.size(), jumps[jumps.size() / 2], jumps.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_bench FILE [KEYWORD]\n", stderr);
        return 2;
    }
    // The keywords it types are no searches of the user's: recent searches go to a scratch folder.
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString keyword = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("zebrafish");

    QElapsedTimer clock;
    clock.start();
    // An executable path in an empty folder: no settings file, the built-in defaults.
    MainWindow window(StartupContext{
        QDir::tempPath() + "/narrowby-bench-none/narrowby", {file}, QDir::currentPath()});
    // The first rows show while the file still loads: the list is watched as each event of the
    // load is handled.
    const QAbstractItemModel* rows = control<QAbstractItemView>(window, "resultList").model();
    std::optional<double> firstRowsMs;
    auto noteFirstRows = [&] {
        if (!firstRowsMs && rows->rowCount() > 0) {
            window.repaint();
            firstRowsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    };
    QObject::connect(rows, &QAbstractItemModel::modelReset, noteFirstRows);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, noteFirstRows);
    window.startUp();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    waitUntilShown(window);
    window.repaint();
    const double startupMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (firstRowsMs) {
        std::printf("start-up to first painted rows: %.1f ms\n", *firstRowsMs);
    }
    std::printf("start-up to first painted result: %.1f ms (%s)\n", startupMs,
                statusText(window).toUtf8().constData());

    timeContextWindow(window);
    if (window.contextWindow() != nullptr) {
        window.contextWindow()->close();
    }

    control<QCheckBox>(window, "liveFilterCheck").setChecked(true);
    auto& keywordBox = control<QLineEdit>(window, "keywordBox");
    keywordBox.setFocus();
    std::vector<double> keystrokes;
    for (const QChar c : keyword) {
        clock.restart();
        QTest::keyClick(&keywordBox, c.toLatin1());
        waitUntilShown(window);
        window.repaint();
        keystrokes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf(
        "keystroke to updated list and status, live filtering, %zu keys: median %.1f ms, max %.1f "
        "ms (%s)\n",
        keystrokes.size(), keystrokes[keystrokes.size() / 2], keystrokes.back(),
        statusText(window).toUtf8().constData());
    return 0;
}
