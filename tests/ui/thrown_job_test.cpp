// A job that throws ends its road all the same, and the failure itself is reported through the
// window's guarded runner. A load: the progress stops, the reload says it could not read the
// file, and the lines, the list and the status stay as they were. A filter: the list is empty and
// the status says so, instead of showing the search as still running. The job runs out of memory
// at its first allocation: this program's allocator fails the first allocation of a thread
// started once armed, which is the job's worker (the window starts no other thread on these
// roads).
#include <QLabel>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "window_fixture.h"

namespace {

std::atomic<bool> failNewThread{false};
thread_local bool allocated = false;  // this thread has allocated before

void* allocate(std::size_t size) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    const bool first = !allocated;
    allocated = true;
    if (first && failNewThread.exchange(false))
        throw std::bad_alloc();
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocated = true;
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

using namespace window_test;
using namespace std::chrono_literals;

class ThrownJobTest : public QObject {
    Q_OBJECT

  private slots:
    void thrownLoadEndsItsRoad_data() {
        QTest::addColumn<bool>("later");  // the load goes on off the window's thread
        QTest::newRow("within the work budget") << false;
        QTest::newRow("later") << true;
    }
    void thrownLoadEndsItsRoad() {
        QFETCH(bool, later);
        Scratch scratch;
        QVERIFY(scratch.enter(QStringLiteral(".")));
        scratch.write(QStringLiteral("data.txt"), "apple pie\nbanana\ncherry tart\n");
        auto form = scratch.start({QStringLiteral("data.txt")});
        const QStringList rows = rowTexts(form.get());
        const QString status = controls(form).statusPanel->text();
        QCOMPARE(rows.size(), 3);
        MessageBoxAnswerer answerer;
        scratch.write(QStringLiteral("data.txt"), "apple new\n");
        if (later)
            form->setWorkBudget(0ms);
        failNewThread = true;
        QTest::mouseClick(controls(form).reloadButton, Qt::LeftButton);
        QTRY_COMPARE(answerer.texts(), (QStringList{QStringLiteral("再読込できません"),
                                                    QStringLiteral("std::bad_alloc")}));
        QVERIFY(!failNewThread.load());
        QVERIFY(!form->fileSession().loading());
        QCOMPARE(rowTexts(form.get()), rows);
        QCOMPARE(controls(form).statusPanel->text(), status);
        QTest::qWait(250);  // no progress shows any more
        QCOMPARE(controls(form).statusPanel->text(), status);
        QCOMPARE(form->fileSession().lines().lineCount(), 3u);
    }

    void thrownFilterEndsItsRoad_data() {
        QTest::addColumn<bool>("later");  // the filter goes on off the window's thread
        QTest::newRow("within the work budget") << false;
        QTest::newRow("later") << true;
    }
    void thrownFilterEndsItsRoad() {
        QFETCH(bool, later);
        Scratch scratch;
        QVERIFY(scratch.enter(QStringLiteral(".")));
        scratch.write(QStringLiteral("data.txt"), "apple pie\nbanana\ncherry tart\n");
        auto form = scratch.start({QStringLiteral("data.txt")});
        controls(form).keywordBox->setText(QStringLiteral("durian"));
        QTest::mouseClick(controls(form).filterButton, Qt::LeftButton);
        QTRY_COMPARE(rowTexts(form.get()), QStringList());
        const QString emptyStatus = controls(form).statusPanel->text();
        MessageBoxAnswerer answerer;
        if (later)
            form->setWorkBudget(0ms);
        controls(form).keywordBox->setText(QStringLiteral("apple"));
        failNewThread = true;
        QTest::mouseClick(controls(form).filterButton, Qt::LeftButton);
        QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("std::bad_alloc")});
        QVERIFY(!failNewThread.load());
        QCOMPARE(rowTexts(form.get()), QStringList());
        QCOMPARE(controls(form).statusPanel->text(), emptyStatus);
        // The next search runs as usual.
        QTest::mouseClick(controls(form).filterButton, Qt::LeftButton);
        QTRY_COMPARE(rowTexts(form.get()), QStringList{QStringLiteral("apple pie")});
    }
};

QTEST_MAIN(ThrownJobTest)
#include "thrown_job_test.moc"
