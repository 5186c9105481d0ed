#include <corvena/WorkerPool.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cvn {

namespace {
// Set while a thread runs a task: a job started from a task runs there, not on the pool
// that is busy with the job the task belongs to.
thread_local bool inTask = false;
} // namespace

struct WorkerPool::State {
    std::mutex job;  // held by the thread whose job runs
    std::mutex lock; // guards what follows
    std::condition_variable wake, done;
    std::uint64_t generation = 0;
    bool stopping = false;
    std::size_t busy = 0; // workers still in the current job
    // The current job.
    std::size_t n = 0;
    std::atomic<std::size_t> next{0};
    void (*call)(void *, std::size_t) = nullptr;
    void *task = nullptr;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;

    void work() {
        inTask = true;
        for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next++) < n;) {
            try {
                call(task, i);
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
        inTask = false;
    }

    void loop() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(lock);
                wake.wait(l, [&] { return stopping || generation != seen; });
                if (stopping)
                    return;
                seen = generation;
            }
            work();
            std::lock_guard<std::mutex> l(lock);
            if (--busy == 0)
                done.notify_one();
        }
    }
};

WorkerPool::WorkerPool(unsigned threads) : state_(std::make_unique<State>()) {
    for (unsigned i = 1; i < std::max(threads, 1u); ++i)
        state_->workers.emplace_back([s = state_.get()] { s->loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> l(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (std::thread &t : state_->workers)
        t.join();
}

namespace {

// The cores this process may run on: a run pinned to a few cores (taskset, a container's
// CPU set) gets as many threads, not one per core of the machine.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

WorkerPool &WorkerPool::shared() {
    static WorkerPool pool(usableCores());
    return pool;
}

unsigned WorkerPool::threads() const {
    return unsigned(state_->workers.size()) + 1;
}

void WorkerPool::runErased(std::size_t n, void (*call)(void *, std::size_t), void *task) {
    if (n == 0)
        return;
    State &s = *state_;
    std::unique_lock<std::mutex> job(s.job, std::defer_lock);
    if (n == 1 || inTask || s.workers.empty() || !job.try_lock()) {
        for (std::size_t i = 0; i < n; ++i)
            call(task, i);
        return;
    }
    {
        std::lock_guard<std::mutex> l(s.lock);
        s.n = n;
        s.next = 0;
        s.call = call;
        s.task = task;
        s.failure = nullptr;
        s.failed = false;
        s.busy = s.workers.size();
        ++s.generation;
    }
    s.wake.notify_all();
    s.work();
    {
        std::unique_lock<std::mutex> l(s.lock);
        s.done.wait(l, [&] { return s.busy == 0; });
    }
    if (s.failure)
        std::rethrow_exception(s.failure);
}

} // namespace cvn
