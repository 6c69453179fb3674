/*
 * Shares one job out through an atomic counter: start publishes the job and wakes workers, finish
 * claims alongside them and then waits for those woken. A finish must separate two starts, as
 * workers read body and count until they signal done.
 */
#include "platform/pool.h"

#include <algorithm>

namespace platform {

WorkerPool::WorkerPool(unsigned workerCount) {
    for (unsigned n = 0; n < workerCount; ++n) {
        Worker& worker = *workers.emplace_back(std::make_unique<Worker>());
        worker.thread.start([this, &worker] {
            for (;;) {
                worker.start.wait();
                if (stopping) return;
                take();
                worker.done.set();
            }
        });
    }
}

WorkerPool::~WorkerPool() {
    finish();  // a job left unfinished still reads what its body refers to
    // Set before the start events, so a woken worker returns instead of claiming.
    stopping = true;
    for (auto& worker : workers) {
        worker->start.set();
        worker->thread.join();
    }
}

void WorkerPool::start(std::size_t jobCount, std::function<void(std::size_t)> jobBody) {
    body = std::move(jobBody);
    count = jobCount;
    next = 0;
    // No more workers than indices.
    started = std::min(workers.size(), jobCount);
    for (std::size_t n = 0; n < started; ++n) workers[n]->start.set();
}

void WorkerPool::finish() {
    take();
    for (std::size_t n = 0; n < started; ++n) workers[n]->done.wait();
    started = 0;
    count = 0;
}

void WorkerPool::take() {
    // With count 3, claims 0 to 2 run the body; drawing 3 ends the loop.
    for (std::size_t index; (index = next.fetch_add(1)) < count;) body(index);
}

}  // namespace platform
