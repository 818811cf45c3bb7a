// Start-up: the settings file (the user's own, or the one beside the executable) applied key by
// key with its messages, the start-up file from the settings or the command line, and the texts
// built at the end.
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <limits>

#include "window_fixture.h"

using namespace window_test;

namespace {

const QString kTitle = QStringLiteral("narrowby - 検索補助");
// Also serves settingsApplied() as the marker for the stay-on-top flag: a row that expects this
// title expects the window flag too.
const QString kOnTopTitle = QStringLiteral("narrowby - 検索補助 [最前面]");
const QString kTimerOff = QStringLiteral("再読込自動切(クリック即読込)");
// Follows kLoadFailed only when the failing name came from STARTREADTXT; rows that name the file
// by an argument expect the message without it. The leading line break is part of the text, as the
// messages are compared whole.
const QString kSettingsHint = QStringLiteral("\niniファイルのSTARTREADTXTを確認してください");
const QString kLoadFailed = QStringLiteral("の読込に失敗しました.");

// Takes the interval as text because the tip keeps the sign: RELOADTIM=-1 shows "-1" here while
// pollInterval() gives 4294967295.
QString timerOn(const QString& interval) {
    return QStringLiteral("再読込自動入 (") + interval + QStringLiteral("ミリ秒検査)");
}

// Puts the keys under the section the program reads. The header ends in CRLF and the bodies in LF,
// so every file built here mixes both line ends.
QByteArray settings(const QByteArray& body) {
    return "[NRBY]\r\n" + body;
}

}  // namespace

// Each test writes its files into a fresh scratch folder, creates a window with start(), which
// applies the settings and loads the start-up file, and then reads the result from the controls
// and the two sessions. Settings must therefore be written before start(), and the message
// recorder must exist before it too, because the messages come up during that call.
class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before every data row, not just once per function, so a settings file
    // written for one row cannot reach the next.
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral("work")));
        scratch_->write(QStringLiteral("work/data.txt"), "alpha\r\nbeta\r\ngamma\r\n");
        // Same name as the file in the working directory but other content, so a relative path
        // resolved against the wrong folder shows up in the rows.
        scratch_->write(QStringLiteral("bin/data.txt"), "beside the executable\n");
        QDir(scratch_->workDir()).mkpath(QStringLiteral("sub"));
        // Ends without a line break, as other.txt does; the last line still has to appear as a row
        // of its own.
        scratch_->write(QStringLiteral("work/sub/list.txt"), "one\ntwo");
        scratch_->write(QStringLiteral("other.txt"), "x1\nx2\nx3\nx4");
    }
    // Frees the folder before the next init(). Otherwise make_unique there would build the new
    // Scratch while the old one still existed, since the assignment deletes the old object last.
    // The windows are locals of the test functions and are gone by now.
    void cleanup() { scratch_.reset(); }

    // The values of a row are streamed in column order and must have the exact column types, hence
    // 2000u for the quint32 interval. Rows without a valid key of their own expect the defaults:
    // limit 500, interval 2000, list font 9.
    void settingsApplied_data() {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("groupTitle");
        QTest::addColumn<int>("maxView");
        QTest::addColumn<bool>("liveFilter");
        QTest::addColumn<bool>("matchAny");
        QTest::addColumn<QString>("reloadHint");
        QTest::addColumn<quint32>("interval");
        // Whether the timer really runs, kept apart from the tip: with RELOADAUTO=1 and an
        // interval of 0 or -1 the tip says on, yet nothing ticks.
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<int>("listPoints");

        const QString group = QStringLiteral("キーワード検索");
        QTest::newRow("no settings file")
            << false << QByteArray() << QStringList() << kTitle << group << 500 << false << false
            << kTimerOff << 2000u << false << 9;
        // Were the section ignored, these keys would give a limit of 3 and the stay-on-top title.
        QTest::newRow("another section")
            << true << QByteArray("[OTHER]\nMAXVIEW=3\nFORMSTYLE=1\n") << QStringList() << kTitle
            << group << 500 << false << false << kTimerOff << 2000u << false << 9;
        QTest::newRow("stay on top")
            << true << settings("FORMSTYLE=1\n") << QStringList() << kOnTopTitle << group << 500
            << false << false << kTimerOff << 2000u << false << 9;
        // Flags are matched as text: "01" and "+1" equal 1 as numbers but count as off, and unlike
        // a bad number they bring no message.
        QTest::newRow("not quite 1 is off")
            << true << settings("FORMSTYLE=01\nINRTIME=yes\nIFOR=OR\nRELOADAUTO=+1\n")
            << QStringList() << kTitle << group << 500 << false << false << kTimerOff << 2000u
            << false << 9;
        QTest::newRow("flags on") << true << settings("INRTIME=1\nIFOR=1\nRELOADAUTO=1\n")
                                  << QStringList() << kTitle << group << 500 << true << true
                                  << timerOn(QStringLiteral("2000")) << 2000u << true << 9;
        // A leading "$", "0x" or "x" marks hexadecimal, and blanks before the number are skipped:
        // $64 is 100, 0x1F4 is 256 + 240 + 4 = 500, x14 is 20.
        QTest::newRow("numbers in every syntax")
            << true << settings("MAXVIEW=$64\nRELOADTIM=  0x1F4\nRELOADAUTO=1\nL1FONTSIZE=x14\n")
            << QStringList() << kTitle << group << 100 << false << false
            << timerOn(QStringLiteral("500")) << 500u << true << 20;
        // -1 is stored unsigned as 2^32 - 1 = 4294967295, while the tip keeps the signed text.
        QTest::newRow("negative interval is its 32-bit pattern and never ticks")
            << true << settings("RELOADTIM=-1\nRELOADAUTO=1\n") << QStringList() << kTitle << group
            << 500 << false << false << timerOn(QStringLiteral("-1")) << 4294967295u << false << 9;
        QTest::newRow("interval 0 never ticks")
            << true << settings("RELOADTIM=0\nRELOADAUTO=1\n") << QStringList() << kTitle << group
            << 500 << false << false << timerOn(QStringLiteral("0")) << 0u << false << 9;
        // The interval is stored even though the timer stays off, and the tip then does not
        // mention it.
        QTest::newRow("interval without automatic reload")
            << true << settings("RELOADTIM=700\n") << QStringList() << kTitle << group << 500
            << false << false << kTimerOff << 700u << false << 9;
        // The mode shows as a mark after the group title: ":" for 2, "." for 1, none for other
        // numbers. Only text that is no number brings a message.
        QTest::newRow("input mode marks")
            << true << settings("IMEMODE=2\n") << QStringList() << kTitle << group + ":" << 500
            << false << false << kTimerOff << 2000u << false << 9;
        QTest::newRow("input mode off")
            << true << settings("IMEMODE=1\n") << QStringList() << kTitle << group + "." << 500
            << false << false << kTimerOff << 2000u << false << 9;
        QTest::newRow("unknown input mode, no message")
            << true << settings("IMEMODE=7\n") << QStringList() << kTitle << group << 500 << false
            << false << kTimerOff << 2000u << false << 9;
        // Exponents are not a number syntax here. A bad MAXVIEW ends as 0, not as the default 500,
        // unlike the other numeric keys, which keep their values.
        QTest::newRow("bad limit leaves 0")
            << true << settings("MAXVIEW=1e3\n") << QStringList{QStringLiteral("MAXVIEWが不正")}
            << kTitle << group << 0 << false << false << kTimerOff << 2000u << false << 9;
        // The file lists the keys in another order than the messages, so the order must come from
        // the program's sequence of keys. An empty value counts as bad too. RELOADAUTO still takes
        // effect, with the untouched 2000.
        QTest::newRow("every bad number, in key order, targets kept")
            << true
            << settings("L1FONTSIZE=big\nRELOADTIM=5ms\nMAXVIEW=\nIMEMODE=abc\nRELOADAUTO=1\n")
            << QStringList{QStringLiteral("IMEMODEが不正"), QStringLiteral("MAXVIEWが不正"),
                           QStringLiteral("RELOADTIMが不正"), QStringLiteral("L1FONTSIZEが不正")}
            << kTitle << group << 0 << false << false << timerOn(QStringLiteral("2000")) << 2000u
            << true << 9;
        // FOLDWIDTH and FOLDKANA report a value they do not know, where INRTIME=yes above is
        // silently off.
        QTest::newRow("the reading keys after the list font, in key order")
            << true << settings("FOLDKANA=yes\nFOLDWIDTH=2\nCODEPAGE=latin1\nL1FONTSIZE=big\n")
            << QStringList{QStringLiteral("L1FONTSIZEが不正"), QStringLiteral("CODEPAGEが不正"),
                           QStringLiteral("FOLDWIDTHが不正"), QStringLiteral("FOLDKANAが不正")}
            << kTitle << group << 500 << false << false << kTimerOff << 2000u << false << 9;
        // The lowest int is accepted without a message and reaches the limit and its tip
        // unchanged, sign included.
        QTest::newRow("limit extremes")
            << true << settings("MAXVIEW=-2147483648\n") << QStringList() << kTitle << group
            << std::numeric_limits<int>::min() << false << false << kTimerOff << 2000u << false
            << 9;
    }
    void settingsApplied() {
        QFETCH(bool, hasFile);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, messages);
        QFETCH(QString, title);
        QFETCH(QString, groupTitle);
        QFETCH(int, maxView);
        QFETCH(bool, liveFilter);
        QFETCH(bool, matchAny);
        QFETCH(QString, reloadHint);
        QFETCH(quint32, interval);
        QFETCH(bool, ticking);
        QFETCH(int, listPoints);

        if (hasFile) {
            scratch_->writeSettings(content);
        }
        MessageBoxAnswerer answerer;
        auto form = scratch_->start();

        QCOMPARE(answerer.texts(), messages);
        // The comparison of the texts has already fixed the number of messages, so this loop
        // cannot pass by finding too few.
        for (const ShownMessage& shown : answerer.shown()) {
            QCOMPARE(shown.icon, QMessageBox::Critical);
            QCOMPARE(shown.title, QString());
            QCOMPARE(shown.buttons, 1);
        }
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint), title == kOnTopTitle);
        QCOMPARE(controls(form).keywordGroup->title(), groupTitle);
        QCOMPARE(form->searchSession().resultLimit(), maxView);
        QCOMPARE(controls(form).filterButton->toolTip(),
                 QStringLiteral("最大") + QString::number(maxView) + QStringLiteral("件表示"));
        QCOMPARE(controls(form).liveFilterCheck->isChecked(), liveFilter);
        QCOMPARE(controls(form).anyTermRadio->isChecked(), matchAny);
        // Checked apart from the other radio button, so that both on or both off fails.
        QCOMPARE(controls(form).allTermsRadio->isChecked(), !matchAny);
        QCOMPARE(controls(form).reloadButton->toolTip(), reloadHint);
        QCOMPARE(form->fileSession().pollInterval(), interval);
        QCOMPARE(form->fileSession().polling(), ticking);
        QCOMPARE(controls(form).resultList->font().pointSize(), listPoints);
        // Nothing named a file: nothing loaded, the status panel as designed.
        QCOMPARE(controls(form).openButton->toolTip(), QString());
        QCOMPARE(controls(form).resultList->model()->rowCount(), 0);
        QCOMPARE(controls(form).statusPanel->text(),
                 QStringLiteral(" (読込ボタンでテキストデータを入力)"));
        QCOMPARE(form->fileSession().fileStamp(), narrowby::FileStamp{});
    }

    // Qt Test calls this before init(), when no scratch folder exists for the rows yet; they write
    // %WORK% and startupFile() fills in the path. Empty content means that no settings file is
    // written.
    void startupFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("messages");  // "%WORK%" is the working directory
        QTest::addColumn<QString>("current");       // openButton's tip
        // Compared with startFileFromCommandLine(): 1 when an argument named the file, even if
        // loading it failed, 0 when the name came from the settings.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QStringList>("rows");

        const QStringList data{"alpha", "beta", "gamma"};
        QTest::newRow("relative settings path is the working directory's")
            << settings("STARTREADTXT=data.txt\n") << QStringList() << QStringList()
            << "%WORK%/data.txt" << 0 << data;
        // The file has three lines; two rows show that MAXVIEW is in force before the first search
        // runs, not only from the next one on.
        QTest::newRow("the limit applies to the first run")
            << settings("STARTREADTXT=data.txt\nMAXVIEW=2\n") << QStringList() << QStringList()
            << "%WORK%/data.txt" << 0 << QStringList{"alpha", "beta"};
        // The name that failed still becomes the open button's tip, and a path from the settings
        // is shown as absolute.
        QTest::newRow("missing settings file names the settings")
            << settings("STARTREADTXT=missing.txt\n") << QStringList()
            << QStringList{"%WORK%/missing.txt" + kLoadFailed + kSettingsHint}
            << "%WORK%/missing.txt" << 0 << QStringList();
        QTest::newRow("missing argument as typed, no settings hint")
            << QByteArray() << QStringList{"nofile.txt"} << QStringList{"nofile.txt" + kLoadFailed}
            << "nofile.txt" << 1 << QStringList();
        // With both arguments dropped the settings' file is still tried, so its message and hint
        // appear and the tag stays 0.
        QTest::newRow("slash arguments are ignored")
            << settings("STARTREADTXT=missing.txt\n") << QStringList{"/a", "/b"}
            << QStringList{"%WORK%/missing.txt" + kLoadFailed + kSettingsHint}
            << "%WORK%/missing.txt" << 0 << QStringList();
        QTest::newRow("argument replaces the settings file")
            << settings("STARTREADTXT=data.txt\n") << QStringList{"../other.txt"} << QStringList()
            << "../other.txt" << 1 << QStringList{"x1", "x2", "x3", "x4"};
        // "data.txt" is replaced by the later name, and neither "/x" nor the closing empty
        // argument clears or replaces a name already taken.
        QTest::newRow("last of two arguments wins")
            << QByteArray() << QStringList{"data.txt", "/x", "sub/list.txt", ""} << QStringList()
            << "sub/list.txt" << 1 << QStringList{"one", "two"};
        QTest::newRow("empty arguments are skipped")
            << settings("STARTREADTXT=data.txt\n") << QStringList{"", "/q"} << QStringList()
            << "%WORK%/data.txt" << 0 << data;
        // The settings name a missing file, yet no message is expected: an argument keeps that
        // file from being tried at all.
        QTest::newRow("an absolute path that exists is a file, not a switch")
            << settings("STARTREADTXT=missing.txt\n") << QStringList{"%WORK%/data.txt", "/b"}
            << QStringList() << "%WORK%/data.txt" << 1 << data;
        // An argument starting with "/" is a file when it holds another "/" or exists; only a
        // lone word after "/" that names nothing is a switch.
        QTest::newRow("a missing absolute path is a file and fails as typed")
            << settings("STARTREADTXT=data.txt\n") << QStringList{"/a", "%WORK%/nosuch.txt", "/b"}
            << QStringList{"%WORK%/nosuch.txt" + kLoadFailed} << "%WORK%/nosuch.txt" << 1
            << QStringList();
        QTest::newRow("a missing path at the root is a file")
            << QByteArray() << QStringList{"/srv/nosuch.txt"}
            << QStringList{"/srv/nosuch.txt" + kLoadFailed} << "/srv/nosuch.txt" << 1
            << QStringList();
        // /tmp holds no second "/", so only its existence makes it a file name. Being a folder it
        // then fails to load, which is how the row can tell it from an ignored switch.
        QTest::newRow("an existing word at the root is a file, not a switch")
            << QByteArray() << QStringList{"/tmp"} << QStringList{"/tmp" + kLoadFailed} << "/tmp"
            << 1 << QStringList();
        QTest::newRow("a folder fails to load")
            << QByteArray() << QStringList{"sub"} << QStringList{"sub" + kLoadFailed} << "sub" << 1
            << QStringList();
    }
    void startupFile() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, messages);
        QFETCH(QString, current);
        QFETCH(int, tag);
        QFETCH(QStringList, rows);

        const QString work = QDir(scratch_->workDir()).absolutePath();
        // QFETCH made local copies, so replacing the placeholder here leaves the row's data as it
        // was.
        messages.replaceInStrings(QStringLiteral("%WORK%"), work);
        arguments.replaceInStrings(QStringLiteral("%WORK%"), work);
        current.replace(QStringLiteral("%WORK%"), work);
        if (!content.isEmpty()) {
            scratch_->writeSettings(content);
        }
        MessageBoxAnswerer answerer;
        auto form = scratch_->start(arguments);

        QCOMPARE(answerer.texts(), messages);
        QCOMPARE(controls(form).openButton->toolTip(), current);
        QCOMPARE(form->startFileFromCommandLine(), tag);
        QCOMPARE(rowTexts(form.get()), rows);
        // Holds for the rows that loaded a file as well: after start() the stamp still equals a
        // default-constructed one.
        QCOMPARE(form->fileSession().fileStamp(), narrowby::FileStamp{});
        QCOMPARE(controls(form).filterButton->toolTip(),
                 QStringLiteral("最大") + QString::number(form->searchSession().resultLimit()) +
                     QStringLiteral("件表示"));
        // Rows without lines are those whose load failed; the panel then keeps its designed text.
        if (rows.isEmpty()) {
            QCOMPARE(controls(form).statusPanel->text(),
                     QStringLiteral(" (読込ボタンでテキストデータを入力)"));
        } else {
            // The first run made the first line current and selected nothing.
            QCOMPARE(controls(form).resultList->currentIndex().row(), 0);
            QVERIFY(controls(form).resultList->selectionModel()->selectedIndexes().isEmpty());
            // The second number counts the rows shown, so the MAXVIEW=2 row expects "1 / 2"
            // although the file has three lines. The comparison stops before the total, which the
            // columns do not hold.
            QVERIFY(controls(form).statusPanel->text().startsWith(
                QStringLiteral(" 検索数 ( 1 / %1 )  全データ数 ( ").arg(rows.size())));
            QCOMPARE(statusTipLine(form.get()), controls(form).statusPanel->text());
        }
    }

    // The settings give a relative name, but the dialog has to hold the absolute path. value(0)
    // yields an empty string if nothing is selected, so that case fails the comparison instead of
    // reading past the list.
    void startupFileIsTheDialogsFirstName() {
        scratch_->writeSettings(settings("STARTREADTXT=data.txt\n"));
        auto form = scratch_->start();
        QCOMPARE(controls(form).openDialog->selectedFiles().value(0),
                 QDir(scratch_->workDir()).absoluteFilePath(QStringLiteral("data.txt")));
    }

    // The user's own file in the configuration folder counts, with its messages; without it the
    // file beside the executable does. A relative XDG_CONFIG_HOME is no folder: ~/.config is.
    void userSettingsFileComesFirst_data() {
        QTest::addColumn<QByteArray>("configHome");  // relative to the scratch, or absolute
        QTest::addColumn<QString>("userFile");       // relative to the scratch; empty: none
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("maxView");
        QTest::addColumn<QString>("groupTitle");

        const QString group = QStringLiteral("キーワード検索");
        // Both files exist in this row and differ in every checked value. Limit 7, the ":" mark
        // and a lone RELOADTIM message mean that the user's file was read alone; a MAXVIEW message
        // would mean the other was read too.
        QTest::newRow("user file")
            << QByteArray("config") << "config/narrowby/narrowby.INI"
            << QStringList{QStringLiteral("RELOADTIMが不正")} << 7 << group + QLatin1Char(':');
        QTest::newRow("no user file") << QByteArray("config") << QString()
                                      << QStringList{QStringLiteral("MAXVIEWが不正")} << 0 << group;
        QTest::newRow("relative XDG_CONFIG_HOME: the home folder's")
            << QByteArray("relative") << "home/.config/narrowby/narrowby.INI"
            << QStringList{QStringLiteral("RELOADTIMが不正")} << 7 << group + QLatin1Char(':');
    }
    void userSettingsFileComesFirst() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, userFile);
        QFETCH(QStringList, messages);
        QFETCH(int, maxView);
        QFETCH(QString, groupTitle);

        const QByteArray home = scratch_->path(QStringLiteral("home")).toLocal8Bit();
        // The environment belongs to the whole process. HOME is put back right after start(),
        // ahead of the comparisons, because a failing QCOMPARE leaves the function at once.
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", home);
        // Only "config" is turned into an absolute path under the scratch folder; "relative" goes
        // in as written, which is what its row is about.
        qputenv("XDG_CONFIG_HOME", configHome == "config"
                                       ? scratch_->path(QStringLiteral("config")).toLocal8Bit()
                                       : configHome);
        // The settings file that must lose when the user has one: read by itself it gives the
        // MAXVIEW message and a limit of 0.
        scratch_->writeSettings(settings("MAXVIEW=abc\n"));
        if (!userFile.isEmpty()) {
            // QFileInfo::path() drops the file name, so this creates the folders above the user's
            // file before it is written.
            QVERIFY(QDir(scratch_->path(QString())).mkpath(QFileInfo(userFile).path()));
            scratch_->write(userFile, settings("IMEMODE=2\nMAXVIEW=7\nRELOADTIM=x\n"));
        }
        MessageBoxAnswerer answerer;
        auto form = scratch_->start();
        qputenv("HOME", previousHome);

        QCOMPARE(answerer.texts(), messages);
        QCOMPARE(form->searchSession().resultLimit(), maxView);
        QCOMPARE(controls(form).keywordGroup->title(), groupTitle);
    }

    void dropsAcceptedOnceStarted() {
        auto form = scratch_->start();
        QVERIFY(form->acceptDrops());
    }

    void closingEndsTheWindow() {
        auto form = scratch_->start();
        // The window is shown first because one that was never visible would pass the last check
        // without the click doing anything. The form is used again after the click, so closing
        // must not delete it.
        QVERIFY(showActive(form.get()));
        controls(form).exitButton->click();
        QVERIFY(!form->isVisible());
    }

  private:
    // Set by init() and released by cleanup(), so it is valid only while a test function runs.
    std::unique_ptr<Scratch> scratch_;
};

// These tests create widgets and therefore need the full application object, which QTEST_MAIN sets
// up. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
