// A few threads that share out the indices of a job with the thread that
// runs it, for work that waits on the disk more than on the processor.
#pragma once

#include "platform/sync.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class WorkerPool {
public:
    // `workers` threads besides the caller's; with none the caller does all.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();  // finishes the job, then stops and joins the workers
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // body(i) once for every i below count: start hands the indices to the
    // workers, which begin at once, and returns; finish takes those still
    // unclaimed on the calling thread and returns when every call has
    // returned. Then the pool takes the next job. body must not throw.
    void start(std::size_t count, std::function<void(std::size_t)> body);
    void finish();

private:
    struct Worker {
        Event start;
        Event done;
        Thread thread;
    };
    void take();

    std::vector<std::unique_ptr<Worker>> workers;
    // Set before the workers' start events, read after them.
    std::function<void(std::size_t)> body;
    std::size_t count = 0;
    std::size_t started = 0;  // workers started on the job
    bool stopping = false;
    std::atomic<std::size_t> next{0};
};

}  // namespace platform
