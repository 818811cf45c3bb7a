// IMEMODE through the input method framework: each time the keyword box receives the focus, the
// window asks fcitx5's controller to switch the input method off (1) or on (2, 3), and nothing
// for 0. A fake controller on the test's private session bus (the test runs inside
// dbus-run-session) records the calls.
//
// The headless platform has no input context, so the test plays its part: the toolkit's input
// context asks the focused box for its cursor rectangle when it tells the framework of the focus,
// which happens only a moment after the focus arrived when the window's context is new.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QtTest>

#include "ui/result_list_view.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

const QString kService = QStringLiteral("org.fcitx.Fcitx5");

// A controller that records the calls it gets, on a connection of its own.
class FakeController : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")

  public:
    explicit FakeController(bool failing) : failing_(failing) {}

    QStringList calls;

  public slots:
    void Activate() { record(QStringLiteral("Activate")); }
    void Deactivate() { record(QStringLiteral("Deactivate")); }
    // The test's own probe: it comes after every call the window sent before it.
    int State() {
        calls << QStringLiteral("State");
        return 1;
    }

  private:
    void record(const QString& name) {
        calls << name;
        if (failing_) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        }
    }

    bool failing_;
};

// What the toolkit's input context does when it focuses its context for the box.
void askForCursor(QWidget* box) {
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(box, &query);
}

}  // namespace

class InputMethodTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run inside dbus-run-session)");
        }
    }

    void init() { scratch_ = std::make_unique<Scratch>(); }

    void cleanup() {
        form_.reset();
        if (controller_ != nullptr) {
            QDBusConnection bus = QDBusConnection(QStringLiteral("fake-fcitx5"));
            bus.unregisterObject(QStringLiteral("/controller"));
            bus.unregisterService(kService);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-fcitx5"));
            controller_.reset();
        }
        scratch_.reset();
    }

    void eachFocusAsksForTheMode_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("call");  // empty: none
        QTest::newRow("0 leaves it") << QByteArray("0") << QString();
        QTest::newRow("1 off") << QByteArray("1") << QStringLiteral("Deactivate");
        QTest::newRow("2 hiragana") << QByteArray("2") << QStringLiteral("Activate");
        QTest::newRow("3 katakana") << QByteArray("3") << QStringLiteral("Activate");
        QTest::newRow("7 leaves it") << QByteArray("7") << QString();
        QTest::newRow("bad leaves it") << QByteArray("abc") << QString();
    }
    void eachFocusAsksForTheMode() {
        QFETCH(QByteArray, value);
        QFETCH(QString, call);
        startWithController("IMEMODE=" + value + "\r\n");
        const QStringList one = call.isEmpty() ? QStringList() : QStringList{call};

        // A new window's context is focused a moment after the box took the focus: the call
        // waits for it, so that it never goes to the context focused before.
        controls(form_).keywordBox->setFocus();
        QCOMPARE(callsSoFar(), QStringList());
        askForCursor(controls(form_).keywordBox);
        QCOMPARE(callsSoFar(), one);

        // Typing asks for the cursor again and again; the user's own switch is left alone.
        askForCursor(controls(form_).keywordBox);
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("ab"));
        QCOMPARE(callsSoFar(), one);

        // Later the context is focused with the box, before the call goes.
        controls(form_).resultList->setFocus();
        QCOMPARE(callsSoFar(), one);
        controls(form_).keywordBox->setFocus();
        askForCursor(controls(form_).keywordBox);
        QCOMPARE(callsSoFar(), one + one);

        // A focus that leaves before the context is focused asks for nothing.
        controls(form_).resultList->setFocus();
        controls(form_).keywordBox->setFocus();
        controls(form_).resultList->setFocus();
        askForCursor(controls(form_).keywordBox);
        QCOMPARE(callsSoFar(), one + one);
    }

    // Without a framework, or with one that refuses, nothing shows and the box takes typing.
    void aMissingOrFailingFrameworkChangesNothing_data() {
        QTest::addColumn<bool>("running");
        QTest::newRow("none running") << false;
        QTest::newRow("refusing") << true;
    }
    void aMissingOrFailingFrameworkChangesNothing() {
        QFETCH(bool, running);
        if (running) {
            registerController(true);
        }
        scratch_->writeSettings("[NRBY]\r\nIMEMODE=1\r\n");
        MessageBoxAnswerer answerer;
        form_ = scratch_->start();
        QVERIFY(showActive(form_.get()));
        controls(form_).keywordBox->setFocus();
        askForCursor(controls(form_).keywordBox);
        if (running) {
            QTRY_COMPARE(controller_->calls, QStringList{QStringLiteral("Deactivate")});
        }
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("abc"));
        QTest::qWait(50);  // any reply or error has come back by now
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("abc"));
        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

  private:
    void registerController(bool failing) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("fake-fcitx5"));
        controller_ = std::make_unique<FakeController>(failing);
        QVERIFY(bus.registerObject(QStringLiteral("/controller"), controller_.get(),
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kService));
    }

    void startWithController(const QByteArray& settings) {
        registerController(false);
        scratch_->writeSettings("[NRBY]\r\n" + settings);
        MessageBoxAnswerer answerer;  // IMEMODEが不正 for a bad value
        form_ = scratch_->start();
        QVERIFY(showActive(form_.get()));
        controls(form_).resultList->setFocus();
    }

    // The calls the controller got, up to a probe sent on the window's own connection after
    // everything the window sent: one connection's messages arrive in the order they were sent.
    QStringList callsSoFar() {
        QApplication::processEvents();
        const int before = static_cast<int>(controller_->calls.count(QStringLiteral("State")));
        QDBusMessage probe = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/controller"), QStringLiteral("org.fcitx.Fcitx.Controller1"),
            QStringLiteral("State"));
        QDBusConnection::sessionBus().send(probe);
        if (!QTest::qWaitFor(
                [&] { return controller_->calls.count(QStringLiteral("State")) > before; })) {
            return {QStringLiteral("(the probe never came)")};
        }
        QStringList calls = controller_->calls;
        calls.removeAll(QStringLiteral("State"));
        return calls;
    }

    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
    std::unique_ptr<FakeController> controller_;
};

QTEST_MAIN(InputMethodTest)
#include "input_method_test.moc"
