// The current file without a window: what a load road hears, and in which order, when a load
// succeeds, fails, is superseded or is stopped; and when a poll finds the file changed. With a
// work budget of 0 every load ends later, through the event queue, so a test can act meanwhile.
#include <sys/time.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <string>
#include <vector>

#include "ui/file_session.h"

using narrowby::ui::FileSession;
using namespace std::chrono_literals;

namespace {

bool setModified(const QString& path, qint64 seconds) {
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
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
        file.load(path(QStringLiteral("a.txt")), FileSession::LoadKind::Whole,
                  [&](bool read, std::int32_t) { heard << (read ? "read" : "not read"); });
        file.load(path(QStringLiteral("missing.txt")), FileSession::LoadKind::Whole,
                  [&](bool read, std::int32_t) { heard << (read ? "read" : "not read"); });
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
                      [&ended, name](bool, std::int32_t) { ended << name; });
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
                  [&](bool, std::int32_t) { ended = true; });
        QVERIFY(file.loading());
        file.cancel();
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(!file.loading());
        // A later load, ended, shows that the stopped one's road stayed dropped.
        file.load(path(QStringLiteral("b.txt")), FileSession::LoadKind::Whole,
                  [](bool, std::int32_t) {});
        QTRY_VERIFY(!file.loading());
        QVERIFY(!ended);
    }

    void changedOnDisk_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no current file") << QString() << 0 << false;
        QTest::newRow("same time") << "a.txt" << 1600000000 << false;
        QTest::newRow("newer save") << "a.txt" << 1599999999 << true;
        QTest::newRow("older copy put back") << "a.txt" << 1600000001 << true;
        QTest::newRow("gone, recorded as gone") << "missing.txt" << 0 << false;
        QTest::newRow("gone") << "missing.txt" << 1600000000 << true;
    }
    void changedOnDisk() {
        QFETCH(QString, name);
        QFETCH(int, recorded);
        QFETCH(bool, changed);
        QVERIFY(setModified(path(QStringLiteral("a.txt")), 1600000000));
        FileSession file;
        file.setPath(name.isEmpty() ? QString() : path(name));
        file.recordFileTime(recorded);
        QCOMPARE(file.changedOnDisk(), changed);
    }

  private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& content) {
        QFile out(path(name));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), content.size());
    }

    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(FileSessionTest)
#include "file_session_test.moc"
