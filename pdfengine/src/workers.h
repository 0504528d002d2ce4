// A pool of worker threads for the conversion's independent pieces of work
// (compressing chunks, decoding and verifying strips and tiles), with one
// thread taking the results strictly in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class vrx_workers {
public:
    // `threads` workers; 0 is the number of cores. They start with the
    // first job; with one thread nothing is started and every job runs on
    // the calling thread.
    explicit vrx_workers(unsigned threads);
    ~vrx_workers();
    vrx_workers(const vrx_workers&) = delete;
    vrx_workers& operator=(const vrx_workers&) = delete;

    unsigned threads() const { return threads_; }
    // The threads asked for as a number: 0 is the number of cores.
    static unsigned thread_count(unsigned asked);
    // The number (0 .. threads - 1) of the worker running the calling
    // code, -1 on any other thread.
    static int current_worker();

    // Runs produce(i) for every i in [0, count) on the workers and
    // consume(i) on the calling thread in the order of i, each as soon as
    // its produce has finished. At most `window` items are produced and not
    // yet consumed, which bounds the memory their results hold. A false
    // result of produce(i) says nothing after i is needed: no later item is
    // started, items up to i are still consumed in order (so consume(i) can
    // report what produce(i) found), and the call returns false. A false
    // result of consume(i) stops the job at once. Either way the call
    // returns only after every started item has finished. produce must not
    // touch what another item's produce touches.
    bool ordered(size_t count, size_t window, const std::function<bool(size_t)>& produce,
                 const std::function<bool(size_t)>& consume);

    // Items the calling thread keeps in flight for a job of this pool.
    size_t default_window() const { return size_t(threads_) * 2; }

private:
    void start();
    void work();

    unsigned threads_ = 1;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_;   // workers: a new job or room to go on
    std::condition_variable ready_;  // caller: an item finished

    // The running job, guarded by mutex_.
    const std::function<bool(size_t)>* produce_ = nullptr;
    size_t count_ = 0, window_ = 0, next_ = 0, consumed_ = 0, running_ = 0;
    std::vector<unsigned char> done_;
    size_t failed_at_ = 0;  // first item whose produce failed, or count_
    bool stopped_ = false;
    bool quit_ = false;
    bool started_ = false;  // only ever touched by the calling thread
};
