#include "workers.h"

#include <sched.h>

namespace {

thread_local int worker_number = -1;

// The cores this process may run on (taskset, cpusets), else all of them.
unsigned usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

unsigned vrx_workers::thread_count(unsigned asked)
{
    const unsigned threads = asked != 0 ? asked : usable_cores();
    return threads == 0 ? 1 : threads;
}

vrx_workers::vrx_workers(unsigned threads) : threads_(thread_count(threads)) {}

void vrx_workers::start()
{
    // Started with the first job: documents whose data only passes
    // through never need them.
    started_ = true;
    if (threads_ == 1)
        return;
    try {
        for (unsigned k = 0; k < threads_; ++k)
            pool_.emplace_back([this, k] {
                worker_number = static_cast<int>(k);
                work();
            });
    } catch (const std::system_error&) {
        // Fewer threads than asked still do the same work; none, on the
        // calling thread.
    }
}

int vrx_workers::current_worker()
{
    return worker_number;
}

vrx_workers::~vrx_workers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_)
        t.join();
}

void vrx_workers::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return quit_ || (produce_ != nullptr && !stopped_ && next_ < failed_at_ && next_ < consumed_ + window_);
        });
        if (quit_)
            return;
        const size_t item = next_++;
        ++running_;
        const std::function<bool(size_t)>& produce = *produce_;
        lock.unlock();
        const bool ok = produce(item);
        lock.lock();
        --running_;
        done_[item] = 1;
        if (!ok && item < failed_at_)
            failed_at_ = item;
        ready_.notify_all();
    }
}

bool vrx_workers::ordered(size_t count, size_t window, const std::function<bool(size_t)>& produce,
                          const std::function<bool(size_t)>& consume)
{
    if (window == 0)
        window = 1;
    if (!started_)
        start();
    if (pool_.empty()) {
        for (size_t i = 0; i < count; ++i) {
            const bool produced = produce(i);
            if (!consume(i) || !produced)
                return false;
        }
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    produce_ = &produce;
    count_ = count;
    window_ = window;
    next_ = consumed_ = running_ = 0;
    failed_at_ = count;
    stopped_ = false;
    done_.assign(count, 0);
    wake_.notify_all();
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        if (i > failed_at_) {
            ok = false;
            break;
        }
        ready_.wait(lock, [&] { return done_[i] != 0; });
        lock.unlock();
        const bool consumed = consume(i);
        lock.lock();
        if (!consumed) {
            ok = false;
            break;
        }
        consumed_ = i + 1;
        wake_.notify_all();
    }
    if (failed_at_ < count)
        ok = false;
    stopped_ = true;
    // Items already started finish before their job's state goes away.
    ready_.wait(lock, [this] { return running_ == 0; });
    produce_ = nullptr;
    return ok;
}
