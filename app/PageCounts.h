// The page counts of the listed files, read on a thread of their own so that
// adding a thousand files never holds the window; each count arrives on the
// GUI thread through the owner's event queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/event.h>

#include "TiffReading.h"

class PageCounts
{
public:
    using Ready = std::function<void(const wxString& path, const PageCount& count)>;

    PageCounts(wxEvtHandler& owner, Ready onReady);
    // Stops the counting; nothing is delivered afterwards.
    ~PageCounts();
    PageCounts(const PageCounts&) = delete;
    PageCounts& operator=(const PageCounts&) = delete;

    // Counts the pages of `path` after the files asked for before it.
    void Count(const wxString& path);

private:
    void work();

    wxEvtHandler& owner;
    Ready onReady;
    std::shared_ptr<std::atomic<bool>> stop;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<wxString> waiting;
    std::thread worker;
};
