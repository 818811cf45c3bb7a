// narrowby's entry: set up the application, build and create the window, run the loop.
//
// The command line belongs to the program alone: the toolkit is given the program name only, so
// that no argument is taken as one of its options, and every argument reaches start-up as typed.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStringList>
#include <exception>
#include <utility>

#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/toolkit_language.h"

using narrowby::ui::showFailureMessage;

namespace {

// Shows a failure that escaped an event handler and lets the loop go on.
class NarrowbyApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& failure) {
            showFailureMessage(activeWindow(), QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            showFailureMessage(activeWindow(), QString());
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QFile::decodeName(QByteArray(argv[i]));
    }
    int toolkitArgc = 1;
    NarrowbyApplication app(toolkitArgc, argv);
    // The name the window system shows where the program sets no caption (message boxes).
    QCoreApplication::setApplicationName(QStringLiteral("narrowby"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/narrowby.png")));
    // The open dialog and the text boxes' menus speak the program's language.
    narrowby::ui::installToolkitTranslation(app);

    try {
        StartupContext context{QCoreApplication::applicationFilePath(), arguments,
                               QDir::currentPath()};
        MainWindow window(std::move(context));
        window.startUp();
        window.show();
        app.exec();
    } catch (const std::exception& failure) {
        showFailureMessage(nullptr, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        showFailureMessage(nullptr, QString());
    }
    return 0;
}
