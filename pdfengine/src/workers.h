// A pool of worker threads for the conversion's independent pieces of work
// (compressing chunks, decoding and verifying strips and tiles, recognising
// the text of pages), with one thread taking the results strictly in order.
// A conversion of N threads is the calling thread and N - 1 workers: never
// more than N threads, all of them busy at most. The workers take up the
// items of the calling thread's job first and the work of background sources
// (the verification ahead, the text recognition ahead) whenever no item is
// waiting; the calling thread, while it waits for an item and no worker is
// free to start the next one, starts it itself, so that a job is never held
// up by workers busy for seconds with a page's text.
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
    // Whether worker `worker` takes up this source's work at all.
    virtual bool serves(int /*worker*/) const { return true; }
    // A piece takes seconds (a page's text), not milliseconds.
    virtual bool long_pieces() const { return false; }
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
    // Lets the workers run `source` when idle, and wakes them for it. Of
    // several sources, those of short pieces are served first: the writer
    // waits on every page for the short ones (the verification), which a
    // long piece on every worker would hold up for seconds. Its `serves`
    // answers must not change while it is attached.
    void attach(vrx_background* source);
    // Removes `source`, once no worker runs it any more.
    void detach(vrx_background* source);
    // `source` has work again.
    void poke(vrx_background* source);
    // The threads asked for as a number: 0 is the number of cores.
    static unsigned thread_count(unsigned asked);
    // The number of the worker running the calling code: 0 .. workers - 1
    // on the workers, `workers` on the calling thread while it produces an
    // item of its job, -1 on any other thread.
    static int current_worker();

    // Runs produce(i) for every i in [0, count) on the workers (and on the
    // calling thread when no worker is free) and consume(i) on the calling
    // thread in the order of i, each as soon as its produce has finished. At
    // most `window` items are produced and not yet consumed, which bounds
    // the memory their results hold. A false result of produce(i) says
    // nothing after i is needed: no later item is started, items up to i
    // are still consumed in order (so consume(i) can report what produce(i)
    // found), and the call returns false. A false result of consume(i)
    // stops the job at once. Either way the call returns only after every
    // started item has finished. produce must not touch what another item's
    // produce touches, and must not use the pool.
    bool ordered(size_t count, size_t window, const std::function<bool(size_t)>& produce,
                 const std::function<bool(size_t)>& consume);

    // Items the calling thread keeps in flight for a job of this pool.
    size_t default_window() const { return size_t(threads_) * 2; }

private:
    struct entry {
        vrx_background* work = nullptr;
        bool long_pieces = false;
        bool everyone = true;  // every worker serves it
        // The source may have work: set by a poke, cleared by a piece that
        // found none when no poke came meanwhile.
        bool pending = false;
        unsigned long pokes = 0;
        bool detached = false;
        unsigned running = 0;
    };

    void start();
    void work(int worker);
    bool job_item_ready() const;
    // Runs the next item of the job; the lock is held on entry and exit.
    void produce_next(std::unique_lock<std::mutex>& lock);
    // The first source with work for `worker`, or null.
    entry* pending_for(int worker);

    unsigned threads_ = 1;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_;   // workers: a new job, room to go on, background work
    std::condition_variable ready_;  // caller: an item finished
    std::condition_variable background_idle_;  // detach: a background piece finished

    // The running job, guarded by mutex_.
    const std::function<bool(size_t)>* produce_ = nullptr;
    size_t count_ = 0, window_ = 0, next_ = 0, consumed_ = 0, running_ = 0;
    std::vector<unsigned char> done_;
    size_t failed_at_ = 0;  // first item whose produce failed, or count_
    bool stopped_ = false;
    bool quit_ = false;
    std::once_flag started_;
    // Guarded by mutex_: the background sources in the order they are
    // served, and the workers running a piece of one of them.
    std::vector<entry> sources_;
    size_t background_running_ = 0;
};
