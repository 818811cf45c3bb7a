// JobRunner: the window's way of running work off its own thread, one job at a time.
//
// A job is a function that takes a stop flag and returns a finished value; it touches no widget
// and no member of the window, only what it was given. start() stops the job before it (its
// value is dropped: a newer request supersedes it, never queues behind it) and runs the new one
// on a thread of its own. The window then waits for it for a short budget: a job done by then
// hands over its value before start() returns, so a quick job has exactly the effects, in the
// same order, that running it in place would have. A longer one hands its value over later, in
// one step, on the owner's thread: a timer of the owner's thread looks for it every few
// milliseconds while a job runs, unless another start() or a cancel() came first.
//
// A job whose work throws ends its road all the same: at the moment its value would have been
// handed over, its `failed` step runs, and then what the work threw is thrown on the owner's
// thread: out of start() when within the budget, else into the guard that every later hand-over
// runs under (the window's guarded runner).
//
// Threads: `current_`, `tasks_` and the timer are the owner's thread's alone. A task's `value`
// and `finished` are shared with its worker under the task's mutex, which is all the two threads
// share besides the task's atomic `stop` flag; no event crosses threads. Destroying the runner
// raises every stop flag and waits for every worker, so no worker outlives it. A job whose thread
// cannot start runs in place, on the owner's thread, within start().
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace narrowby::ui {

// Runs a hand-over that comes later, from the owner's event loop, and deals with what it throws.
using HandOverGuard = std::function<void(const std::function<void()>& handOver)>;

template <typename Value>
class JobRunner {
  public:
    using Work = std::function<Value(const std::atomic<bool>& stop)>;
    using Done = std::function<void(Value)>;
    using Failed = std::function<void()>;

    explicit JobRunner(QObject* owner) {
        poll_.setInterval(std::chrono::milliseconds(5));
        QObject::connect(&poll_, &QTimer::timeout, owner, [this] { collect(); });
    }
    ~JobRunner() {
        for (const auto& task : tasks_) {
            task->stop.store(true, std::memory_order_relaxed);
            task->drop();  // a hand-over still queued to the owner finds nothing to do
        }
        for (const auto& task : tasks_)
            task->join();
    }
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Supersedes the running job and starts `work`; `done` receives its value on the owner's
    // thread: before start() returns when the job ends within `budget`, else later (always
    // later with a budget of 0). True when the value was handed over before returning. When the
    // work throws, `failed` (if any) runs instead, and what was thrown follows it.
    bool start(Work work, Done done, std::chrono::milliseconds budget, Failed failed = nullptr) {
        cancel();
        reap();
        auto task = std::make_shared<Task>();
        task->done = std::move(done);
        task->failed = std::move(failed);
        current_ = task;
        tasks_.push_back(task);
        auto body = [task, work = std::move(work)] {
            std::optional<Value> value;
            std::exception_ptr failure;
            try {
                value = work(task->stop);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(task->mutex);
                task->value = std::move(value);
                task->failure = failure;
                task->finished = true;
            }
            task->ended.notify_all();
        };
        try {
            task->thread = std::thread(body);
        } catch (...) {
            // No thread could be started (the system's limit or memory reached): the job runs in
            // place, its value handed over as a quick job's or by the timer, as usual.
            body();
        }
        if (budget.count() <= 0) {
            poll_.start();
            return false;
        }
        {
            std::unique_lock<std::mutex> lock(task->mutex);
            if (!task->ended.wait_for(lock, budget, [&] { return task->finished; })) {
                poll_.start();
                return false;
            }
        }
        task->deliver();
        return true;
    }

    // Stops the running job, if any; its value is dropped.
    void cancel() {
        if (const auto task = current_.lock()) {
            task->stop.store(true, std::memory_order_relaxed);
            task->drop();
        }
        current_.reset();
    }

    // Every hand-over that comes later runs under `guard`.
    void setGuard(HandOverGuard guard) { guard_ = std::move(guard); }

    // True from start() until the job's value is handed over or dropped.
    bool running() const {
        const auto task = current_.lock();
        return task != nullptr && task->done != nullptr;
    }

  private:
    struct Task {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<Value> value;  // guarded by `mutex`
        std::exception_ptr failure;  // guarded by `mutex`: what the work threw
        bool finished = false;       // guarded by `mutex`
        Done done;                   // owner's thread only; empty once handed over or dropped
        Failed failed;               // owner's thread only; goes with `done`
        std::thread thread;          // not joinable when the job ran in place

        void join() {
            if (thread.joinable())
                thread.join();
        }

        void drop() {
            done = nullptr;
            failed = nullptr;
        }

        // On the owner's thread: hands the value over once, unless it was dropped. When the work
        // threw, the failed step runs instead and what was thrown is thrown here.
        void deliver() {
            if (!done)
                return;
            Done take = std::exchange(done, nullptr);
            Failed fail = std::exchange(failed, nullptr);
            std::optional<Value> out;
            std::exception_ptr thrown;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                out = std::move(value);
                thrown = failure;
            }
            if (thrown) {
                if (fail)
                    fail();
                std::rethrow_exception(thrown);
            }
            take(std::move(*out));
        }
    };

    // On the owner's thread: hands over the running job's value once it has ended.
    void collect() {
        const auto task = current_.lock();
        if (task == nullptr || task->done == nullptr) {
            poll_.stop();
            reap();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(task->mutex);
            if (!task->finished)
                return;
        }
        poll_.stop();
        reap();
        if (guard_)
            guard_([&task] { task->deliver(); });
        else
            task->deliver();
    }

    // Joins the workers that have ended; a superseded one still running is left to end.
    void reap() {
        std::erase_if(tasks_, [](const std::shared_ptr<Task>& task) {
            bool finished = false;
            {
                const std::lock_guard<std::mutex> lock(task->mutex);
                finished = task->finished;
            }
            if (finished)
                task->join();
            return finished;
        });
    }

    QTimer poll_;  // looks for the running job's end
    HandOverGuard guard_;
    std::weak_ptr<Task> current_;
    std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace narrowby::ui
