#include "workers.h"

#include <system_error>

#include "pdfengine.h"

namespace {

thread_local int worker_number = -1;

}  // namespace

unsigned vrx_workers::thread_count(unsigned asked)
{
    return asked != 0 ? asked : vrx_available_cores();
}

vrx_workers::vrx_workers(unsigned threads) : threads_(thread_count(threads)) {}

void vrx_workers::start()
{
    // Started with the first job or source: documents whose data only
    // passes through and needs no verification never need them.
    std::call_once(started_, [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            for (unsigned k = 0; k + 1 < threads_; ++k)
                pool_.emplace_back([this, k] {
                    worker_number = static_cast<int>(k);
                    work();
                });
        } catch (const std::system_error&) {
            // Fewer threads than asked still do the same work; none, on the
            // calling thread.
        }
    });
}

size_t vrx_workers::workers()
{
    start();
    std::lock_guard<std::mutex> lock(mutex_);
    return pool_.size();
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

void vrx_workers::attach(vrx_background* source)
{
    start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        background_ = source;
        background_pending_ = true;
    }
    wake_.notify_all();
}

void vrx_workers::detach()
{
    std::unique_lock<std::mutex> lock(mutex_);
    background_ = nullptr;
    background_pending_ = false;
    background_idle_.wait(lock, [this] { return background_running_ == 0; });
}

void vrx_workers::poke()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (background_ == nullptr)
            return;
        background_pending_ = true;
    }
    // One unit of work: waking every worker for it only has all but one
    // go back to sleep, a context switch each, on every page written.
    wake_.notify_one();
}

bool vrx_workers::job_item_ready() const
{
    return produce_ != nullptr && !stopped_ && next_ < failed_at_ && next_ < consumed_ + window_;
}

void vrx_workers::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return quit_ || job_item_ready() || (background_ != nullptr && background_pending_);
        });
        if (quit_)
            return;
        if (!job_item_ready()) {
            // Background work: marked taken before it runs, so a poke while
            // it runs brings this worker back for more.
            vrx_background* source = background_;
            if (source == nullptr)
                continue;
            background_pending_ = false;
            ++background_running_;
            lock.unlock();
            const bool did = source->run_one(worker_number);
            lock.lock();
            --background_running_;
            if (did && background_ != nullptr)
                background_pending_ = true;
            if (background_running_ == 0)
                background_idle_.notify_all();
            continue;
        }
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
    if (workers() == 0) {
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
        // The window moved by one item: one worker is enough for it.
        wake_.notify_one();
    }
    if (failed_at_ < count)
        ok = false;
    stopped_ = true;
    // Items already started finish before their job's state goes away.
    ready_.wait(lock, [this] { return running_ == 0; });
    produce_ = nullptr;
    return ok;
}
