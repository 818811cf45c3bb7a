// Loads and filters off the window's thread. With a work budget of 0 every job finishes later,
// through the event queue, so a test can act while one runs: Esc, a newer load, typing, a write to
// the file. Whatever the order, the window ends showing what running everything in place would
// show, and never half of it.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>

#include "window_fixture.h"

using namespace window_test;
using namespace std::chrono_literals;

namespace {

const QString kDataName = QStringLiteral("data.txt");
const QByteArray kOld = "apple pie\nbanana\ncherry tart\n";
const QByteArray kNew = "apple new\ncherry\napple old\n";

bool setModified(const QString& path, qint64 seconds) {
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Roads to a load that ends without new lines.
enum class Road {
    SearchThenReload,
    TwoReloads,
    TypeDuringReload,
    ClearDuringReload,
    TypeDuringFailedReload
};

void pressEscape(MainWindow* form) {
    QTest::keyClick(form, Qt::Key_Escape);
}

// Notes every open of a file in one folder from the moment it is made: a load's worker opens
// its file only after it has taken the file's time.
class OpenWatch {
  public:
    explicit OpenWatch(const QString& folder)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          watch_(::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN)) {}
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // True once `name` has been opened; false when a minute passes first.
    bool waitForOpen(const QString& name) {
        const QByteArray wanted = QFile::encodeName(name);
        for (int second = 0; watch_ >= 0 && second < 60; ++second) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && wanted == event->name)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

  private:
    int fd_;
    int watch_;
};

}  // namespace

class BackgroundTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        scratch_->write(kDataName, kOld);
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        form_ = scratch_->start({kDataName});
        QCOMPARE(rowTexts(form_.get()).size(), 3);
        form_->setWorkBudget(0ms);
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    // A load that runs shows its progress; Esc stops it and gives back the lines, the list and
    // the status as they were.
    void escapeStopsALoadAndKeepsEverything() {
        const QStringList rows = rowTexts(form_.get());
        const QString status = controls(form_).statusPanel->text();
        scratch_->write(kDataName, kNew);
        form_->reloadCurrentFile();
        QVERIFY(form_->fileSession().loading());
        QVERIFY2(controls(form_).statusPanel->text().startsWith(QStringLiteral(" 読込中 ")),
                 qPrintable(controls(form_).statusPanel->text()));
        pressEscape(form_.get());
        QVERIFY(!form_->fileSession().loading());
        QCOMPARE(controls(form_).statusPanel->text(), status);
        QTest::qWait(100);
        QCOMPARE(rowTexts(form_.get()), rows);
        QCOMPARE(controls(form_).statusPanel->text(), status);
        QCOMPARE(form_->fileSession().path(), kDataName);
    }

    // A load that ends without new lines (Esc, or a failure) leaves the kept lines listed by the
    // keyword box's text as it is then, with the status line made from that list: a search asked
    // for during the load (typing with live filtering, F5) or stopped by it runs when it ends.
    void loadEndingWithoutLinesListsTheKeptLinesByTheBoxsText_data() {
        QTest::addColumn<int>("road");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        const QStringList all{QStringLiteral("apple pie"), QStringLiteral("banana"),
                              QStringLiteral("cherry tart")};
        const QString allStatus = QStringLiteral(" 検索数 ( 1 / 3 )  全データ数 ( 3 )");
        QTest::newRow("a search running when a reload starts, then Esc")
            << int(Road::SearchThenReload) << "apple" << QStringList{"apple pie"}
            << " 検索数 ( 1 / 1 )  全データ数 ( 3 )";
        QTest::newRow("a load superseded by a second, then Esc")
            << int(Road::TwoReloads) << "apple" << QStringList{"apple pie"}
            << " 検索数 ( 1 / 1 )  全データ数 ( 3 )";
        QTest::newRow("typing with live filtering during a load, then Esc")
            << int(Road::TypeDuringReload) << "cherry" << QStringList{"cherry tart"}
            << " 検索数 ( 1 / 1 )  全データ数 ( 3 )";
        QTest::newRow("F5 during a load, then Esc")
            << int(Road::ClearDuringReload) << "" << all << allStatus;
        QTest::newRow("typing with live filtering during a load that fails")
            << int(Road::TypeDuringFailedReload) << "cherry" << QStringList{"cherry tart"}
            << " 検索数 ( 1 / 1 )  全データ数 ( 3 )";
    }
    void loadEndingWithoutLinesListsTheKeptLinesByTheBoxsText() {
        QFETCH(int, road);
        QFETCH(QString, box);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        MessageBoxAnswerer answerer;
        form_->setWorkBudget(60000ms);
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        form_->filterByKeywords();
        form_->setWorkBudget(0ms);
        scratch_->write(kDataName, kNew);
        switch (Road(road)) {
            case Road::SearchThenReload:
                form_->filterByKeywords();
                QCOMPARE(controls(form_).statusPanel->text(), QStringLiteral(" 検索中..."));
                form_->reloadCurrentFile();
                break;
            case Road::TwoReloads:
                form_->reloadCurrentFile();
                form_->reloadCurrentFile();
                break;
            case Road::TypeDuringReload:
            case Road::TypeDuringFailedReload:
                controls(form_).liveFilterCheck->setChecked(true);
                if (Road(road) == Road::TypeDuringFailedReload)
                    QVERIFY(QFile::remove(scratch_->path(kDataName)));
                form_->reloadCurrentFile();
                controls(form_).keywordBox->setText(QStringLiteral("cherry"));
                break;
            case Road::ClearDuringReload:
                form_->reloadCurrentFile();
                QTest::keyClick(form_.get(), Qt::Key_F5);
                break;
        }
        if (Road(road) == Road::TypeDuringFailedReload) {
            QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("再読込できません")});
        } else {
            QVERIFY(form_->fileSession().loading());
            pressEscape(form_.get());
        }
        QVERIFY(!form_->fileSession().loading());
        QCOMPARE(controls(form_).keywordBox->text(), box);
        QTRY_COMPARE(rowTexts(form_.get()), rows);
        QTRY_COMPARE(controls(form_).statusPanel->text(), status);
        QTest::qWait(150);  // nothing of the stopped load or search shows later
        QCOMPARE(rowTexts(form_.get()), rows);
        QCOMPARE(controls(form_).statusPanel->text(), status);
    }

    // A newer load drops the one before it; a newer one that fails leaves the lines as they were
    // before either.
    void newerLoadSupersedesAnOlderOne() {
        const QStringList rows = rowTexts(form_.get());
        MessageBoxAnswerer answerer;
        scratch_->write(kDataName, kNew);
        form_->reloadCurrentFile();
        QVERIFY(QFile::remove(scratch_->path(kDataName)));
        form_->reloadCurrentFile();
        QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("再読込できません")});
        QTest::qWait(50);
        QCOMPARE(rowTexts(form_.get()), rows);
        QCOMPARE(form_->fileSession().path(), QString());

        scratch_->write(kDataName, kNew);
        scratch_->write(QStringLiteral("other.txt"), "other line\n");
        form_->fileSession().setPath(kDataName);
        form_->reloadCurrentFile();
        form_->openDroppedFile(scratch_->path(QStringLiteral("other.txt")));
        QTRY_COMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("other line")});
        QTest::qWait(50);
        QCOMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("other line")});
        QCOMPARE(form_->fileSession().path(), scratch_->path(QStringLiteral("other.txt")));
    }

    // Typing during a load is kept; the filter after the load takes the box's text as it is
    // then.
    void keystrokesDuringALoadFilterTheNewLines() {
        controls(form_).liveFilterCheck->setChecked(true);
        scratch_->write(kDataName, kNew);
        form_->reloadCurrentFile();
        QVERIFY(form_->fileSession().loading());
        controls(form_).keywordBox->setText(QStringLiteral("che"));
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        QTRY_VERIFY(!form_->fileSession().loading());
        QTRY_COMPARE(rowTexts(form_.get()),
                     (QStringList{QStringLiteral("apple new"), QStringLiteral("apple old")}));
        QCOMPARE(controls(form_).statusPanel->text(),
                 QStringLiteral(" 検索数 ( 1 / 2 )  全データ数 ( 3 )"));
    }

    // An open empties the keyword box as it starts: what is typed during the load filters the
    // new lines. An open that fails or is stopped gives the box its text back, unless the user
    // has typed since.
    void keystrokesDuringAnOpenAreKept_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("typed");  // during the load
        QTest::addColumn<bool>("escape");    // Esc stops the load
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("rows");

        const QStringList before{QStringLiteral("apple pie")};
        QTest::newRow("typed during the open")
            << "new.txt"
            << "cherry" << false << "cherry" << QStringList{QStringLiteral("cherry")};
        QTest::newRow("nothing typed")
            << "new.txt"
            << "" << false << ""
            << QStringList{QStringLiteral("apple new"), QStringLiteral("cherry"),
                           QStringLiteral("apple old")};
        QTest::newRow("stopped") << "new.txt"
                                 << "" << true << "apple" << before;
        QTest::newRow("stopped after typing") << "new.txt"
                                              << "banana" << true << "banana" << before;
        QTest::newRow("failed") << "missing.txt"
                                << "" << false << "apple" << before;
        QTest::newRow("failed after typing") << "missing.txt"
                                             << "tart" << false << "tart" << before;
    }
    void keystrokesDuringAnOpenAreKept() {
        QFETCH(QString, file);
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(QString, keywords);
        QFETCH(QStringList, rows);
        scratch_->write(QStringLiteral("new.txt"), kNew);
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        form_->filterByKeywords();
        QTRY_COMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("apple pie")});

        MessageBoxAnswerer answerer;
        // The dialog confirms the file as soon as it shows; the load then runs on after it.
        controls(form_).openDialog->selectFile(scratch_->path(file));
        QTimer::singleShot(0, form_.get(), [this] {
            QTRY_VERIFY(controls(form_).openDialog->isVisible());
            QTest::keyClick(
                controls(form_).openDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                Qt::Key_Return);
        });
        form_->openFileDialog();
        QVERIFY(form_->fileSession().loading());
        QCOMPARE(controls(form_).keywordBox->text(), QString());
        if (!typed.isEmpty()) {
            QTest::keyClicks(controls(form_).keywordBox, typed);
        }
        if (escape) {
            pressEscape(form_.get());
        }
        QTRY_VERIFY(!form_->fileSession().loading());
        QTRY_COMPARE(rowTexts(form_.get()), rows);
        QCOMPARE(controls(form_).keywordBox->text(), keywords);
        const bool failed = file != QStringLiteral("new.txt");
        QCOMPARE(answerer.texts(),
                 failed ? QStringList{QStringLiteral("OPENできません")} : QStringList());
        const bool opened = !failed && !escape;
        QCOMPARE(form_->fileSession().path(),
                 opened ? scratch_->path(QStringLiteral("new.txt")) : kDataName);
    }

    // A newer search stops the one before it; the list and the status end as a search in place
    // of the latest text gives them.
    void newerSearchSupersedesAnOlderOne() {
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        form_->filterByKeywords();
        QCOMPARE(controls(form_).statusPanel->text(), QStringLiteral(" 検索中..."));
        controls(form_).keywordBox->setText(QStringLiteral("cherry"));
        form_->filterByKeywords();
        QTRY_COMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("cherry tart")});
        const QString status = controls(form_).statusPanel->text();
        QTest::qWait(50);
        QCOMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("cherry tart")});

        form_->setWorkBudget(60000ms);
        form_->filterByKeywords();
        QCOMPARE(rowTexts(form_.get()), QStringList{QStringLiteral("cherry tart")});
        QCOMPARE(controls(form_).statusPanel->text(), status);
    }

    // A file that only grew is read by its new bytes; its last line, cut before, is whole again.
    void grownFileShowsItsNewLines() {
        scratch_->write(kDataName, "apple pie\nbana");
        form_->setWorkBudget(60000ms);
        form_->reloadCurrentFile();
        QCOMPARE(rowTexts(form_.get()).size(), 2);
        QFile file(scratch_->path(kDataName));
        QVERIFY(file.open(QIODevice::Append));
        file.write("na split\r\ncherry\n");
        file.close();
        form_->reloadCurrentFile();
        QCOMPARE(rowTexts(form_.get()),
                 (QStringList{QStringLiteral("apple pie"), QStringLiteral("banana split"),
                              QStringLiteral("cherry")}));
    }

    // The reload of a file that only grew reads its new bytes alone: the lines it had stay where
    // they were in memory, and the new ones follow them. A file changed in place as it grew, or a
    // code page choice changed since the lines were read, is read whole.
    void grownFileIsReadByItsNewBytesInTheSameCodePageOnly() {
        form_->setWorkBudget(60000ms);
        struct Case {
            const char* name;
            bool editedInPlace;
            bool choiceChanged;
            bool appended;
        };
        const Case cases[] = {
            {"grown", false, false, true},
            {"grown and edited", true, false, false},
            {"grown, choice changed", false, true, false},
        };
        for (const Case& c : cases) {
            QByteArray content = "apple one\n";
            for (int i = 0; i < 1000; ++i)
                content += QByteArray(99, 'x') + '\n';
            scratch_->write(kDataName, content);
            controls(form_).keywordBox->clear();
            controls(form_).codePageAutoAction->trigger();
            QCOMPARE(rowTexts(form_.get()).value(0), QStringLiteral("apple one"));
            const char* const before = form_->fileSession().lines().content().data();

            QFile file(scratch_->path(kDataName));
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (c.editedInPlace)
                QCOMPARE(file.write("grape"), 5);  // same size, in the first line
            QVERIFY(file.seek(file.size()));
            QCOMPARE(file.write("cherry\n"), 7);
            file.close();
            if (c.choiceChanged)
                controls(form_).codePageUtf8Action->trigger();
            else
                form_->reloadCurrentFile();
            QVERIFY(!form_->fileSession().loading());
            QVERIFY2((form_->fileSession().lines().content().data() == before) == c.appended,
                     c.name);
            controls(form_).anyTermRadio->setChecked(true);  // OR
            controls(form_).keywordBox->setText(QStringLiteral("apple grape cherry"));
            form_->filterByKeywords();
            const QString first =
                c.editedInPlace ? QStringLiteral("grape one") : QStringLiteral("apple one");
            QCOMPARE(rowTexts(form_.get()), (QStringList{first, QStringLiteral("cherry")}));
        }
    }

    // The file stamp recorded is the one the file had before it was read: a write that lands
    // after the read began is reloaded at the next tick.
    void writeDuringALoadIsNoticedByTheNextTick() {
        const QString path = scratch_->path(kDataName);
        QVERIFY(setModified(path, 1600000000));
        const QString renamed = scratch_->path(QStringLiteral("data.new"));
        scratch_->write(QStringLiteral("data.new"), kNew);
        QVERIFY(setModified(renamed, 1600000100));
        OpenWatch opens(QFileInfo(path).absolutePath());
        form_->reloadCurrentFile();
        // The worker has taken the file's time once it opens the file; its lines wait in the
        // event queue meanwhile. The new content replaces the file whole, so the worker reads
        // either the old or the new lines, never half of either.
        QVERIFY(opens.waitForOpen(kDataName));
        QVERIFY(::rename(QFile::encodeName(renamed).constData(),
                         QFile::encodeName(path).constData()) == 0);
        QTRY_VERIFY(!form_->fileSession().loading());
        QCOMPARE(form_->fileSession().fileStamp().seconds, 1600000000);
        QTRY_COMPARE(rowTexts(form_.get()).size(), 3);
        form_->fileSession().poll();
        // The lines may be the new ones already (the read came after the rename): the reload's
        // end shows in the stamp it records.
        QTRY_COMPARE(form_->fileSession().fileStamp().seconds, 1600000100);
        // The new lines are listed by the filter that follows the load, which may still run.
        QTRY_COMPARE(rowTexts(form_.get()).value(0), QStringLiteral("apple new"));
    }

    // Closing the window while a big UTF-16 file is converted and indexed stops the load at once:
    // the window goes without waiting for the load to end.
    void closingDuringALoadStopsIt() {
        QByteArray block("\xFF\xFE", 2);
        const QByteArray line =
            QStringLiteral("line of a big UTF-16 file, テスト 0123456789\n").toUtf8();
        const QString text = QString::fromUtf8(line);
        while (block.size() < (1 << 20))
            block.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        {
            QFile out(scratch_->path(kDataName));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(out.write(block), block.size());
            block.remove(0, 2);  // one byte-order mark, at the head
            while (out.size() < (256 << 20))
                QCOMPARE(out.write(block), block.size());
        }
        // The window is closed as soon as the load has started: its end reaches the window only
        // through the event loop, which does not run before the close, so the load is still
        // running or still to be handed over however fast the machine converts.
        form_->reloadCurrentFile();
        QVERIFY(form_->fileSession().loading());
        QElapsedTimer closing;
        closing.start();
        QVERIFY(form_->close());
        QVERIFY(!form_->fileSession().loading());
        form_.reset();
        const qint64 ms = closing.elapsed();
        qInfo("closing and destroying the window during the load took %lld ms", ms);
        // What this holds is that the close does not wait for the whole load: the stop may be raised
        // before the conversion starts. That a conversion under way hears the stop is held without
        // timing by the core's LineStoreLoadOnTwoThreads.AStopInTheLaterPhasesEndsTheLoad.
        QVERIFY2(ms < 30000, "only a load that ignores its stop flag takes this long");
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(BackgroundTest)
#include "background_test.moc"
