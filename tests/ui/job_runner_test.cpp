// The window's job runner: quick jobs hand over in place, slow ones later on the owner's thread,
// a newer job or a cancel drops an older one's value however the two finish, and the runner
// waits for its workers when it goes.
#include "ui/job_runner.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_starts.h"

using namespace std::chrono_literals;
using narrowby::ui::JobRunner;

namespace {

// A budget that only a hung job outlasts: start() returns as soon as the job ends.
constexpr auto kInPlace = std::chrono::milliseconds(std::chrono::seconds(30));

// Work that waits until released or stopped, then says which.
struct Gate {
    std::atomic<bool> open{false};
    std::string waitThenSay(const std::atomic<bool>& stop, const std::string& said) {
        while (!open.load() && !stop.load())
            std::this_thread::sleep_for(1ms);
        return stop.load() ? said + " stopped" : said;
    }
};

}  // namespace

class JobRunnerTest : public QObject {
    Q_OBJECT

  private slots:
    void quickJobHandsOverBeforeStartReturns() {
        QObject owner;
        JobRunner<int> runner(&owner);
        std::vector<int> got;
        QVERIFY(runner.start([](const std::atomic<bool>&) { return 7; },
                             [&](int v) { got.push_back(v); }, kInPlace));
        QCOMPARE(got, std::vector<int>{7});
        QVERIFY(!runner.running());
        QCoreApplication::processEvents();  // the queued hand-over finds nothing left to do
        QCOMPARE(got, std::vector<int>{7});
    }

    void slowJobHandsOverLaterOnTheOwnersThread() {
        QObject owner;
        JobRunner<std::string> runner(&owner);
        Gate gate;
        std::vector<std::string> got;
        std::thread::id deliveredOn;
        QVERIFY(!runner.start(
            [&](const std::atomic<bool>& stop) { return gate.waitThenSay(stop, "slow"); },
            [&](std::string v) {
                got.push_back(v);
                deliveredOn = std::this_thread::get_id();
            },
            0ms));
        QVERIFY(runner.running());
        QVERIFY(got.empty());
        gate.open = true;
        QTRY_COMPARE(got, std::vector<std::string>{"slow"});
        QCOMPARE(deliveredOn, std::this_thread::get_id());
        QVERIFY(!runner.running());
    }

    // A superseded job is stopped and its value dropped, whether it ends before or after the
    // newer one.
    void newerJobSupersedesWhateverOrderTheyEndIn() {
        for (const bool olderEndsFirst : {false, true}) {
            QObject owner;
            JobRunner<std::string> runner(&owner);
            Gate older;
            Gate newer;
            std::atomic<bool> olderSawStop{false};
            std::atomic<bool> olderEnded{false};
            std::vector<std::string> got;
            runner.start(
                [&](const std::atomic<bool>& stop) {
                    // Ignores its stop flag until released, as a job deep in a step would.
                    while (!older.open.load())
                        std::this_thread::sleep_for(1ms);
                    olderSawStop = stop.load();
                    olderEnded = true;
                    return std::string("older");
                },
                [&](std::string v) { got.push_back(v); }, 0ms);
            runner.start(
                [&](const std::atomic<bool>& stop) { return newer.waitThenSay(stop, "newer"); },
                [&](std::string v) { got.push_back(v); }, 0ms);
            if (olderEndsFirst) {
                older.open = true;
                QTRY_VERIFY(olderEnded.load());
                newer.open = true;
            } else {
                newer.open = true;
                QTRY_COMPARE(got, std::vector<std::string>{"newer"});
                older.open = true;
            }
            QTRY_VERIFY(olderSawStop.load());
            QTRY_COMPARE(got, std::vector<std::string>{"newer"});
            QTest::qWait(20);
            QCOMPARE(got, std::vector<std::string>{"newer"});
        }
    }

    void cancelStopsTheJobAndDropsItsValue() {
        QObject owner;
        JobRunner<std::string> runner(&owner);
        Gate gate;
        std::vector<std::string> got;
        std::atomic<bool> sawStop{false};
        runner.start(
            [&](const std::atomic<bool>& stop) {
                std::string said = gate.waitThenSay(stop, "job");
                sawStop = stop.load();
                return said;
            },
            [&](std::string v) { got.push_back(v); }, 0ms);
        runner.cancel();
        QVERIFY(!runner.running());
        // The work itself sees the flag, while the runner is still there.
        QTRY_VERIFY(sawStop.load());
        QTest::qWait(50);
        QVERIFY(got.empty());
    }

    // A job whose work throws ends its road: its failed step runs, and then what it threw is
    // thrown on the owner's thread, out of start() within the budget, else into the guard.
    void whatTheWorkThrowsEndsTheRoadAndIsThrownOnTheOwnersThread_data() {
        QTest::addColumn<bool>("later");
        QTest::newRow("within the budget") << false;
        QTest::newRow("later") << true;
    }
    void whatTheWorkThrowsEndsTheRoadAndIsThrownOnTheOwnersThread() {
        QFETCH(bool, later);
        QObject owner;
        JobRunner<int> runner(&owner);
        QStringList heard;
        runner.setGuard([&](const std::function<void()>& handOver) {
            try {
                handOver();
            } catch (const std::runtime_error& failure) {
                heard << QStringLiteral("guard: %1").arg(failure.what());
            }
        });
        try {
            runner.start(
                [](const std::atomic<bool>&) -> int { throw std::runtime_error("no memory"); },
                [&](int) { heard << QStringLiteral("done"); }, later ? 0ms : kInPlace,
                [&] { heard << QStringLiteral("failed"); });
        } catch (const std::runtime_error& failure) {
            heard << QStringLiteral("start: %1").arg(failure.what());
        }
        const QString caught =
            later ? QStringLiteral("guard: no memory") : QStringLiteral("start: no memory");
        QTRY_COMPARE(heard, (QStringList{QStringLiteral("failed"), caught}));
        QVERIFY(!runner.running());
    }

    // A job whose thread cannot start runs in place: its value is handed over, within the budget
    // or by the timer, on the owner's thread, and the runner goes away without a thread to wait
    // for.
    void aJobWhoseThreadCannotStartRunsInPlace_data() {
        QTest::addColumn<bool>("later");
        QTest::newRow("within the budget") << false;
        QTest::newRow("later") << true;
    }
    void aJobWhoseThreadCannotStartRunsInPlace() {
        QFETCH(bool, later);
        QObject owner;
        std::vector<std::thread::id> got;
        {
            JobRunner<int> runner(&owner);
            const narrowby::test::FailingThreadStarts failing(0);
            const bool handedOver = runner.start(
                [&](const std::atomic<bool>&) {
                    got.push_back(std::this_thread::get_id());
                    return 7;
                },
                [&](int v) {
                    got.push_back(v == 7 ? std::this_thread::get_id() : std::thread::id());
                },
                later ? 0ms : kInPlace);
            QCOMPARE(failing.failed(), 1);
            QCOMPARE(handedOver, !later);
            QTRY_COMPARE(got.size(), std::size_t{2});
            QVERIFY(!runner.running());
        }
        QCOMPARE(got, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
    }

    // Going away stops every worker, superseded ones too, and waits for them.
    void destroyingTheRunnerStopsAndWaitsForItsWorkers() {
        QObject owner;
        std::atomic<int> ended{0};
        {
            JobRunner<int> runner(&owner);
            for (int i = 0; i < 3; ++i) {
                runner.start(
                    [&](const std::atomic<bool>& stop) {
                        while (!stop.load())
                            std::this_thread::sleep_for(1ms);
                        ++ended;
                        return 0;
                    },
                    [](int) {}, 0ms);
            }
        }
        QCOMPARE(ended.load(), 3);
        QCoreApplication::processEvents();  // hand-overs queued to the owner find no runner
    }
};

QTEST_MAIN(JobRunnerTest)
#include "job_runner_test.moc"
