// Times the window as a user meets it, in-process (run it with QT_QPA_PLATFORM=offscreen):
//   - start-up with a file on the command line until the first result is painted;
//   - each keystroke in the keyword box with live filtering on, until the list and the status
//     line are updated and painted.
//
//   window_bench FILE [KEYWORD]      (KEYWORD defaults to a rare word: each key is a full scan)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_bench FILE [KEYWORD]\n", stderr);
        return 2;
    }
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString keyword = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("zebrafish");

    QElapsedTimer clock;
    clock.start();
    // An executable path in an empty folder: no settings file, the built-in defaults.
    MainWindow window(StartupContext{
        QDir::tempPath() + "/narrowby-bench-none/narrowby", {file}, QDir::currentPath()});
    window.startUp();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.repaint();
    const double startupMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("start-up to first painted result: %.1f ms (%s)\n", startupMs,
                window.statusPanel->text().toUtf8().constData());

    window.liveFilterCheck->setChecked(true);
    window.keywordBox->setFocus();
    std::vector<double> keystrokes;
    for (const QChar c : keyword) {
        clock.restart();
        QTest::keyClick(window.keywordBox, c.toLatin1());
        window.repaint();
        keystrokes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf(
        "keystroke to updated list and status, live filtering, %zu keys: median %.1f ms, max %.1f "
        "ms (%s)\n",
        keystrokes.size(), keystrokes[keystrokes.size() / 2], keystrokes.back(),
        window.statusPanel->text().toUtf8().constData());
    return 0;
}
