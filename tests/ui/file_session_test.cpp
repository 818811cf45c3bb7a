// The current file without a window: what a load road hears, and in which order, when a load
// succeeds, fails, is superseded or is stopped; and when a poll finds the file changed. With a
// work budget of 0 every load ends later, through the event queue, so a test can act meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process_memory.h"
#include "read_hook.h"
#include "ui/file_session.h"

using narrowby::FileStamp;
using narrowby::ui::FileSession;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kTime = 1600000000;

enum class Change { None, Grown, Newer, Older, Replaced, Removed };

bool setModified(const QString& path, qint64 seconds, long nanoseconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                               {static_cast<time_t>(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

std::vector<std::string> linesOf(const narrowby::LineStore& store) {
    std::vector<std::string> lines;
    for (narrowby::LineIndex i = 0; i < store.lineCount(); ++i)
        lines.emplace_back(store.line(i));
    return lines;
}

}  // namespace

class FileSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        write(QStringLiteral("a.txt"), "one\ntwo\n");
        write(QStringLiteral("b.txt"), "three\n");
    }

    // A load that fails says so before its road goes on, and leaves the lines as they were.
    void failedLoadSaysSoFirstAndKeepsTheLines() {
        FileSession file;
        file.setWorkBudget(60s);
        QStringList heard;
        connect(&file, &FileSession::failed, this, [&] { heard << QStringLiteral("failed"); });
        file.load(
            path(QStringLiteral("a.txt")), FileSession::LoadKind::Whole,
            [&](const FileSession::LoadEnd& end) { heard << (end.read ? "read" : "not read"); });
        file.load(
            path(QStringLiteral("missing.txt")), FileSession::LoadKind::Whole,
            [&](const FileSession::LoadEnd& end) { heard << (end.read ? "read" : "not read"); });
        QCOMPARE(heard, (QStringList{"read", "failed", "not read"}));
        QCOMPARE(linesOf(file.lines()), (std::vector<std::string>{"one", "two"}));
    }

    // Of two loads the later wins: the earlier one's road never goes on.
    void newerLoadDropsTheOneBefore() {
        FileSession file;
        file.setWorkBudget(0ms);
        QStringList ended;
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            file.load(path(name), FileSession::LoadKind::Whole,
                      [&ended, name](const FileSession::LoadEnd&) { ended << name; });
        }
        QTRY_VERIFY(!file.loading());
        QCOMPARE(ended, QStringList{QStringLiteral("b.txt")});
        QCOMPARE(linesOf(file.lines()), std::vector<std::string>{"three"});
    }

    // cancel() stops the running load and says so; a cancel with nothing running says nothing.
    void cancelStopsTheLoadAndSaysSo() {
        FileSession file;
        QSignalSpy cancelled(&file, &FileSession::cancelled);
        file.cancel();
        QCOMPARE(cancelled.size(), 0);
        file.setWorkBudget(0ms);
        bool ended = false;
        file.load(path(QStringLiteral("a.txt")), FileSession::LoadKind::Whole,
                  [&](const FileSession::LoadEnd&) { ended = true; });
        QVERIFY(file.loading());
        file.cancel();
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(!file.loading());
        // A later load, ended, shows that the stopped one's road stayed dropped.
        file.load(path(QStringLiteral("b.txt")), FileSession::LoadKind::Whole,
                  [](const FileSession::LoadEnd&) {});
        QTRY_VERIFY(!file.loading());
        QVERIFY(!ended);
    }

    // After reloads the session holds one file's memory: the block of the lines it replaced is
    // kept for the next load with its pages the system's to take back.
    void reloadsHoldOneFilesMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's heap and shadow memory stand in for the system's pages");
#endif
        if (!narrowby::test::processMemory())
            QSKIP("no LazyFree figure in /proc/self/smaps_rollup");
        constexpr qint64 kFileBytes = 64 << 20;
        {
            QFile out(path(QStringLiteral("big.txt")));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray block;
            for (int i = 0; block.size() < (1 << 20); ++i)
                block += "line " + QByteArray::number(i) + QByteArray(50, '.') + '\n';
            while (out.size() < kFileBytes)
                QCOMPARE(out.write(block), block.size());
        }
        const std::uint64_t before = narrowby::test::processMemory()->heldKb();
        FileSession file;
        file.setWorkBudget(60s);
        for (int load = 0; load < 4; ++load) {
            bool read = false;
            file.load(path(QStringLiteral("big.txt")), FileSession::LoadKind::Whole,
                      [&](const FileSession::LoadEnd& end) { read = end.read; });
            QVERIFY(read);
        }
        const narrowby::test::ProcessMemory after = *narrowby::test::processMemory();
        const std::uint64_t fileKb = static_cast<std::uint64_t>(kFileBytes) / 1024;
        // The file's bytes, its index (8 bytes a line, about a ninth here) and some slack.
        QVERIFY2(after.heldKb() - before < fileKb * 5 / 4,
                 qPrintable(QStringLiteral("held %1 kB more for a file of %2 kB (resident %3 kB, "
                                           "lazily freed %4 kB)")
                                .arg(after.heldKb() - before)
                                .arg(fileKb)
                                .arg(after.residentKb)
                                .arg(after.lazyFreeKb)));
    }

    // A file saved over in place while a whole load copies it is read again, as it is now: the
    // load ends with the new lines. The lines shown while it was read the first time go back aside
    // before the new ones grow, so the lines shown only ever grow from one reading of the file.
    // Each reading waits, at the start of its second step, until the lines it handed out are
    // shown; the first one then saves the file over.
    void fileSavedOverWhileReadIsReadAgain() {
        QByteArray saved;
        QByteArray edited;
        for (int i = 0; saved.size() < (8 << 20); ++i) {
            saved += "line " + QByteArray::number(i) + " of a saved file\n";
            edited += "LINE " + QByteArray::number(i) + " of a saved file\n";
        }
        write(QStringLiteral("saved.txt"), saved);
        const QString name = path(QStringLiteral("saved.txt"));
        // In the past, so that the save moves the file's time even within a clock tick.
        QVERIFY(setModified(name, kTime, 0));

        FileSession file;
        file.setWorkBudget(0ms);
        QStringList heard;
        std::vector<std::string> shown;
        bool grewFromShown = true;
        std::atomic<int> firstGrowths{0};
        connect(&file, &FileSession::linesGrew, this, [&](bool first) {
            const std::vector<std::string> now = linesOf(file.lines());
            if (!first)
                grewFromShown =
                    grewFromShown && std::equal(shown.begin(), shown.end(), now.begin());
            shown = now;
            heard << (first ? "grew first" : "grew");
            if (first)
                ++firstGrowths;
        });
        connect(&file, &FileSession::linesRestored, this, [&] { heard << "restored"; });
        std::atomic<int> readings{0};
        std::atomic<bool> savedOver{false};
        const std::string pathBytes = QFile::encodeName(name).toStdString();
        const narrowby::test::ReadHook hook([&](int, off_t offset) {
            if (offset != (1 << 20))
                return;
            const int reading = ++readings;
            for (int waited = 0; firstGrowths.load() < reading && waited < 10000; ++waited)
                std::this_thread::sleep_for(1ms);
            if (reading == 1) {
                const int fd = ::open(pathBytes.c_str(), O_WRONLY | O_CLOEXEC);
                savedOver = fd >= 0 && ::pwrite(fd, edited.constData(),
                                                static_cast<std::size_t>(edited.size()),
                                                0) == static_cast<ssize_t>(edited.size());
                ::close(fd);
            }
        });
        bool read = false;
        bool ended = false;
        file.load(name, FileSession::LoadKind::Whole, [&](const FileSession::LoadEnd& end) {
            read = end.read;
            ended = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        QVERIFY(savedOver);
        QVERIFY(read);
        QCOMPARE(readings.load(), 2);
        // The first reading may show more of its lines before it finds the file changed.
        const qsizetype restored = heard.indexOf(QStringLiteral("restored"));
        QVERIFY2(restored > 0 && heard.first() == QStringLiteral("grew first") &&
                     heard.value(restored + 1) == QStringLiteral("grew first"),
                 qPrintable(heard.join(QStringLiteral(", "))));
        QVERIFY(grewFromShown);
        const std::vector<std::string> expected = linesOf([&] {
            narrowby::LineStore lines;
            lines.assign(
                std::string_view(edited.constData(), static_cast<std::size_t>(edited.size())));
            return lines;
        }());
        QVERIFY(linesOf(file.lines()) == expected);
    }

    // A poll reads the file again on any change of its stamp, also one within the second of the
    // recorded time; the time is put back into that second after each change.
    void pollSaysChangedOnDisk_data() {
        QTest::addColumn<QString>("name");  // empty: no current file
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no current file") << QString() << int(Change::None) << false;
        QTest::newRow("unchanged") << "a.txt" << int(Change::None) << false;
        QTest::newRow("grown within the same second") << "a.txt" << int(Change::Grown) << true;
        QTest::newRow("newer save") << "a.txt" << int(Change::Newer) << true;
        QTest::newRow("older copy put back") << "a.txt" << int(Change::Older) << true;
        QTest::newRow("another file of the same size and time put in its place")
            << "a.txt" << int(Change::Replaced) << true;
        QTest::newRow("gone") << "a.txt" << int(Change::Removed) << true;
        QTest::newRow("gone, recorded as gone") << "missing.txt" << int(Change::None) << false;
    }
    void pollSaysChangedOnDisk() {
        QFETCH(QString, name);
        QFETCH(int, change);
        QFETCH(bool, changed);
        const QString file = path(QStringLiteral("a.txt"));
        QVERIFY(setModified(file, kTime, 500000000));
        FileSession session;
        session.setPath(name.isEmpty() ? QString() : path(name));
        session.recordFileStamp(
            narrowby::probeFileStamp(QFile::encodeName(session.path()).toStdString()));
        switch (Change(change)) {
            case Change::None:
                break;
            case Change::Grown:
                append(QStringLiteral("a.txt"), "three\n");
                QVERIFY(setModified(file, kTime, 500000000));
                break;
            case Change::Newer:
                QVERIFY(setModified(file, kTime + 1, 500000000));
                break;
            case Change::Older:
                QVERIFY(setModified(file, kTime - 1, 500000000));
                break;
            case Change::Replaced:
                write(QStringLiteral("c.txt"), "ONE\nTWO\n");
                QVERIFY(setModified(path(QStringLiteral("c.txt")), kTime, 500000000));
                QVERIFY(::rename(QFile::encodeName(path(QStringLiteral("c.txt"))).constData(),
                                 QFile::encodeName(file).constData()) == 0);
                break;
            case Change::Removed:
                QVERIFY(QFile::remove(file));
                break;
        }
        QSignalSpy changes(&session, &FileSession::changedOnDisk);
        session.poll();
        QCOMPARE(changes.count(), changed ? 1 : 0);
    }

    // Switched on, the poll's own timer polls without being asked; switched off, it stops.
    void pollTicksByItself() {
        write(QStringLiteral("a.txt"), "one\n");
        FileSession session;
        session.setPath(path(QStringLiteral("a.txt")));  // no stamp recorded: it differs
        QSignalSpy changes(&session, &FileSession::changedOnDisk);
        session.setPollInterval(1);
        QVERIFY(!session.polling());
        session.setPolling(true);
        QVERIFY(session.polling());
        QTRY_VERIFY(changes.count() > 0);
        session.setPolling(false);
        QVERIFY(!session.polling());
    }

  private:
    QString path(const QString& name) const {
        return dir_.filePath(name);
    }
    void write(const QString& name, const QByteArray& content) {
        QFile out(path(name));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), content.size());
    }
    void append(const QString& name, const QByteArray& content) {
        QFile out(path(name));
        QVERIFY(out.open(QIODevice::Append));
        QCOMPARE(out.write(content), content.size());
    }

    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(FileSessionTest)
#include "file_session_test.moc"
