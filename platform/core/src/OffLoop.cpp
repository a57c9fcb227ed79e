#include "core/OffLoop.hpp"

#include "core/UiLoop.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace core::detail {
namespace {

// The worker thread and what it has to do. What comes back is posted onto the UI loop under the
// lock, and only while the loop it was given on is still the loop: a reset takes the lock too.
class Worker {
public:
    static Worker& instance() {
        // The loop exists before the worker, so it also outlives it.
        (void)UiLoop::context();
        static Worker worker;
        return worker;
    }

    // UI thread.
    void run(std::function<void()> work, std::function<void()> done) {
        const auto id = ++lastId_;
        pending_[id].done = std::move(done);
        std::lock_guard lock(mutex_);
        jobs_.push_back({id, generation_, std::move(work)});
        wake_.notify_one();
    }

private:
    struct Job {
        std::uint64_t id;
        std::uint64_t generation;
        std::function<void()> work;
    };
    // Waits on the UI side, counted until its result came back.
    struct Pending {
        std::function<void()> done;
        UiLoop::WaitCount wait{UiLoop::WaitKind::Work};
    };

    Worker() {
        UiLoop::addResetHook([this] { dropAll(); });
        thread_ = std::thread([this] { loop(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        thread_.join();
    }

    // UI thread, from the reset hook.
    void dropAll() {
        {
            std::lock_guard lock(mutex_);
            ++generation_;
            jobs_.clear();
        }
        // Dropping the completions ends the flows that wait on them.
        auto dropped = std::move(pending_);
        pending_.clear();
    }

    // UI thread, as posted work.
    void deliver(std::uint64_t id) {
        auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        auto done = std::move(found->second.done);
        pending_.erase(found);
        done();
    }

    // Worker thread.
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job.work();
            job.work = nullptr;
            lock.lock();
            if (job.generation == generation_) {
                UiLoop::post([this, id = job.id] { deliver(id); });
            }
        }
    }

    std::thread thread_;
    std::mutex mutex_; // guards the three below
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;

    // UI thread only.
    std::uint64_t lastId_ = 0;
    std::unordered_map<std::uint64_t, Pending> pending_;
};

} // namespace

void runOffLoop(std::function<void()> work, std::function<void()> done) {
    Worker::instance().run(std::move(work), std::move(done));
}

} // namespace core::detail
