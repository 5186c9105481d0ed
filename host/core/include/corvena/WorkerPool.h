#ifndef CORVENA_WORKERPOOL_H
#define CORVENA_WORKERPOOL_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace cvn {

/// Threads kept for the program's life that share the tasks of one job at a time, the
/// calling thread among them: for work done every frame, where starting threads per call
/// (forEachBlock) would cost more than small jobs take.
class WorkerPool {
public:
    /// threads: how many work on a job, the caller included (at least 1).
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    /// The program's pool, one thread per core it may run on, made on first use.
    static WorkerPool &shared();
    unsigned threads() const;

    /// task(i) for every i in [0, n), taken in order by whichever thread is free; returns
    /// once all are done, throwing the first exception a task threw. A call made from a task,
    /// or while another thread's job runs, runs its tasks on the calling thread alone.
    template <class Task> void run(std::size_t n, Task &&task) {
        using T = std::remove_reference_t<Task>;
        runErased(
            n, [](void *t, std::size_t i) { (*static_cast<T *>(t))(i); },
            const_cast<void *>(static_cast<const void *>(&task)));
    }

private:
    void runErased(std::size_t n, void (*call)(void *, std::size_t), void *task);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace cvn

#endif
