#include "workers.h"

#include <algorithm>
#include <system_error>

#include "pdfengine.h"

namespace {

thread_local int worker_number = -1;

// The calling thread counts as worker `number` while it is alive.
class as_worker {
public:
    explicit as_worker(int number) : kept_(worker_number) { worker_number = number; }
    ~as_worker() { worker_number = kept_; }
    as_worker(const as_worker&) = delete;
    as_worker& operator=(const as_worker&) = delete;

private:
    int kept_;
};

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
                    work(static_cast<int>(k));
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
        entry s;
        s.work = source;
        s.long_pieces = source->long_pieces();
        for (size_t k = 0; k < pool_.size(); ++k)
            s.everyone = s.everyone && source->serves(static_cast<int>(k));
        s.pending = true;
        // Short pieces first; among sources of one kind, the earlier first.
        const auto after = std::find_if(sources_.begin(), sources_.end(),
                                        [&](const entry& o) { return o.long_pieces && !s.long_pieces; });
        sources_.insert(after, s);
    }
    wake_.notify_all();
}

void vrx_workers::detach(vrx_background* source)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto of = [&] {
        return std::find_if(sources_.begin(), sources_.end(), [&](const entry& s) { return s.work == source; });
    };
    auto it = of();
    if (it == sources_.end())
        return;
    it->detached = true;
    it->pending = false;
    background_idle_.wait(lock, [&] { return of()->running == 0; });
    sources_.erase(of());
}

void vrx_workers::poke(vrx_background* source)
{
    bool everyone = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it =
            std::find_if(sources_.begin(), sources_.end(), [&](const entry& s) { return s.work == source; });
        if (it == sources_.end() || it->detached)
            return;
        it->pending = true;
        ++it->pokes;
        everyone = it->everyone;
    }
    // One unit of work: waking every worker for it only has all but one
    // go back to sleep, a context switch each, on every page written. A
    // source that some workers do not serve wakes them all, so that one of
    // those it serves takes the work.
    if (everyone)
        wake_.notify_one();
    else
        wake_.notify_all();
}

bool vrx_workers::job_item_ready() const
{
    return produce_ != nullptr && !stopped_ && next_ < failed_at_ && next_ < consumed_ + window_;
}

vrx_workers::entry* vrx_workers::pending_for(int worker)
{
    for (entry& s : sources_)
        if (s.pending && !s.detached && (s.everyone || s.work->serves(worker)))
            return &s;
    return nullptr;
}

void vrx_workers::produce_next(std::unique_lock<std::mutex>& lock)
{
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
}

void vrx_workers::work(int worker)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || job_item_ready() || pending_for(worker) != nullptr; });
        if (quit_)
            return;
        if (job_item_ready()) {
            produce_next(lock);
            ready_.notify_all();
            continue;
        }
        // Background work. The source stays pending while the piece runs,
        // so that other workers take up its further pieces side by side.
        entry* s = pending_for(worker);
        vrx_background* const work = s->work;
        const unsigned long pokes = s->pokes;
        ++s->running;
        ++background_running_;
        lock.unlock();
        const bool did = work->run_one(worker);
        lock.lock();
        --background_running_;
        // The source is still listed: detach waits for its pieces.
        s = &*std::find_if(sources_.begin(), sources_.end(), [&](const entry& o) { return o.work == work; });
        --s->running;
        if (did && !s->detached)
            s->pending = true;
        else if (!did && s->pokes == pokes)
            s->pending = false;
        if (s->detached && s->running == 0)
            background_idle_.notify_all();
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
    const as_worker self(static_cast<int>(pool_.size()));
    produce_ = &produce;
    count_ = count;
    window_ = window;
    next_ = consumed_ = running_ = 0;
    failed_at_ = count;
    stopped_ = false;
    done_.assign(count, 0);
    wake_.notify_all();
    // Workers that are neither on an item nor on a background piece; they
    // take up waiting items themselves.
    const auto idle = [this] { return pool_.size() - running_ - background_running_; };
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        if (i > failed_at_) {
            ok = false;
            break;
        }
        while (done_[i] == 0) {
            if (job_item_ready() && idle() == 0)
                produce_next(lock);
            else
                ready_.wait(lock);
        }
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
