// The about box and the settings template panel, as the user opens, closes and copies them.
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "settings/settings.h"
#include "window_fixture.h"

using namespace window_test;

// Drives a started main window through real clicks and keys, then compares what the user sees with
// its state before. Qt Test runs init before each test slot and cleanup after it, so every test
// gets its own folder, data file and window. The tests share nothing else but the clipboard and
// application-wide state.
class AboutTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("data.txt"), "one\ntwo\nthree\n");
        form_ = scratch_->start({QStringLiteral("data.txt")});
        QVERIFY(showActive(form_.get()));
    }
    void cleanup() {
        // The window goes before the folder holding the file it has open.
        form_.reset();
        scratch_.reset();
    }

    // The box is wide enough for a title bar to show its whole caption, in a bold face half again
    // as large as the text's, beside an icon and three buttons of 32 pixels.
    void aboutBoxIsWideEnoughForItsCaption() {
        int width = 0;
        QString caption;
        // Queued before the click, because the click does not return while the modal box is open.
        // The box's own event loop runs this, and the Return key closes the box so that the test
        // can go on.
        QTimer::singleShot(0, form_.get(), [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            QWidget* box = QApplication::activeModalWidget();
            width = box->width();
            caption = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(controls(form_).aboutButton, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("narrowby について"));
        QFont bold = QApplication::font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.5);
        QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(caption) + 4 * 32,
                 qPrintable(QString::number(width)));
    }

    void aboutBoxLeavesEverythingAsItWas() {
        // The text is set but no search is run, so all three rows stay listed although only "two"
        // and "three" contain it. A search set off by the about box would show as a shorter list.
        controls(form_).keywordBox->setText(QStringLiteral("t"));
        const QStringList rows = rowTexts(form_.get());
        QCOMPARE(rows.size(), 3);
        const QString status = controls(form_).statusPanel->text();

        MessageBoxAnswerer answerer;
        QTest::mouseClick(controls(form_).aboutButton, Qt::LeftButton);

        QCOMPARE(answerer.shown().size(), 1);
        const ShownMessage& about = answerer.shown().first();
        QCOMPARE(about.title, QStringLiteral("narrowby について"));
        QCOMPARE(about.icon, QMessageBox::NoIcon);
        QCOMPARE(about.buttons, 1);
        const QStringList lines = about.text.split(u'\n');
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QStringLiteral("検索補助"));
        QCOMPARE(lines[1], QStringLiteral("narrowby v1.00.01<20151110a>"));
        // The maker's notice reads in Japanese, as everything else the window says.
        for (const int notice : {2, 3, 5}) {
            QVERIFY(!lines[notice].isEmpty());
            // Kana and kanji lie from U+3000 up. One such character is enough, so a line may also
            // hold Latin letters or digits.
            QVERIFY2(std::any_of(lines[notice].cbegin(), lines[notice].cend(),
                                 [](QChar c) { return c.unicode() >= 0x3000; }),
                     qPrintable(lines[notice]));
        }
        QCOMPARE(lines[4], QString());
        // Entries 6 to 9, the rest of the ten. The empty last one means the text ends in a line
        // break.
        QCOMPARE(lines.mid(6), (QStringList{"", "", " ", ""}));

        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("t"));
        QCOMPARE(rowTexts(form_.get()), rows);
        QCOMPARE(controls(form_).statusPanel->text(), status);
        QVERIFY(controls(form_).templateText->isHidden());
    }

    void templateButtonTogglesThePanel() {
        const int fullHeight = controls(form_).resultList->height();
        // The second round shows that closing the panel leaves it able to open again.
        const QList<bool> shown{true, false, true, false};
        for (qsizetype click = 0; click < shown.size(); ++click) {
            QTest::mouseClick(controls(form_).templateButton, Qt::LeftButton);
            QCOMPARE(controls(form_).templateText->isVisible(), shown[click]);
            QCOMPARE(form_->templateShown(), shown[click] ? 1 : 0);
            if (shown[click]) {
                // The panel takes its room from the list, at least 92 pixels: a list 400 high may
                // be at most 308 now. Closing must give back exactly the first height.
                QVERIFY(controls(form_).resultList->height() <= fullHeight - 92);
            } else {
                QCOMPARE(controls(form_).resultList->height(), fullHeight);
            }
        }
    }

    void templateCopiesAsItsLines() {
        QTest::mouseClick(controls(form_).templateButton, Qt::LeftButton);
        controls(form_).templateText->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).templateText);
        QTest::keyClick(controls(form_).templateText, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(controls(form_).templateText, Qt::Key_C, Qt::ControlModifier);

        QStringList expected;
        for (const std::string_view line : narrowby::settings::settingsTemplate()) {
            expected << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        }
        // A fixed count, so that a template that lost lines cannot pass by matching itself.
        QCOMPARE(expected.size(), 38);
        // A line break added at the end of the copy would give a 39th entry and fail.
        QCOMPARE(QGuiApplication::clipboard()->text().split(u'\n'), expected);

        // Read-only: typing changes nothing.
        QTest::keyClicks(controls(form_).templateText, QStringLiteral("zz"));
        // Everything is still selected from Ctrl+A, so an editable box would now hold just "zz".
        QCOMPARE(controls(form_).templateText->toPlainText().split(u'\n'), expected);
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
