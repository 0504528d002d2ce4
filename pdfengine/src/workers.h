// A pool of worker threads for the conversion's independent pieces of work
// (compressing chunks, decoding and verifying strips and tiles), with one
// thread taking the results strictly in order. A conversion of N threads is
// the calling thread and N - 1 workers, which also run the work of one
// background source (the verification ahead) whenever no item of a job is
// waiting: never more than N threads, all of them busy at most.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Work the workers take up when no job item is waiting.
class vrx_background {
public:
    virtual ~vrx_background() = default;
    // Does one piece of the work on worker `worker`; false when there is
    // nothing to do now (the source pokes the pool when there is again).
    virtual bool run_one(int worker) = 0;
};

class vrx_workers {
public:
    // `threads` threads in all, the calling one included; 0 is the number
    // of cores. The workers start with the first job or background source;
    // with one thread nothing is started and every job runs on the calling
    // thread.
    explicit vrx_workers(unsigned threads);
    ~vrx_workers();
    vrx_workers(const vrx_workers&) = delete;
    vrx_workers& operator=(const vrx_workers&) = delete;

    unsigned threads() const { return threads_; }
    // Worker threads besides the calling one (0 when none could start).
    size_t workers();
    // Lets the workers run `source` when idle, and wakes them for it.
    void attach(vrx_background* source);
    // Removes the source, once no worker runs it any more.
    void detach();
    // The attached source has work again.
    void poke();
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
    bool job_item_ready() const;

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
    std::once_flag started_;
    // The background source, guarded by mutex_.
    vrx_background* background_ = nullptr;
    bool background_pending_ = false;
    unsigned background_running_ = 0;
    std::condition_variable background_idle_;
};
