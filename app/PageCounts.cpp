#include "PageCounts.h"

#include "PathText.h"

PageCounts::PageCounts(wxEvtHandler& owner, Ready onReady)
    : owner(owner), onReady(std::move(onReady)), stop(std::make_shared<std::atomic<bool>>(false))
{
    worker = std::thread([this] { work(); });
}

PageCounts::~PageCounts()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        *stop = true;
    }
    wake.notify_all();
    worker.join();
}

void PageCounts::Count(const wxString& path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A copy of the characters: the worker thread gets a string of its own.
        waiting.push_back(wxString(path.wc_str()));
    }
    wake.notify_one();
}

void PageCounts::work()
{
    for (;;) {
        wxString path;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return *stop || !waiting.empty(); });
            if (*stop)
                return;
            path = waiting.front();
            waiting.pop_front();
        }
        const PageCount count = countPages(toPath(path));
        // The flag is checked again on the GUI thread: the owner may have
        // gone by the time the count arrives there.
        auto stopped = stop;
        owner.CallAfter([this, stopped, path, count] {
            if (!*stopped)
                onReady(path, count);
        });
    }
}
