// Small pictures of the pages of the file the pane shows, decoded by libtiff
// on a thread of their own so that the window never waits for them. Only the
// pages asked for are made, most wanted first; asking for another file drops
// what was still to be made of the one before. Pictures are kept for the
// rest of the session (a file changed on disk is read again).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/string.h>

#include "TiffReading.h"

class PageThumbnails
{
public:
    // Called on the GUI thread, through `owner`'s event queue: the page
    // count of the file shown (or why it cannot be read), and each picture
    // asked for, at most the size given to Show each way. An empty image
    // stands for a page libtiff cannot decode.
    using CountReady = std::function<void(const wxString& path, const PageCount& count)>;
    using PageReady = std::function<void(const wxString& path, unsigned page, const wxImage& picture)>;

    PageThumbnails(wxEvtHandler& owner, CountReady onCount, PageReady onPage);
    // Stops the decoding; nothing is delivered afterwards.
    ~PageThumbnails();
    PageThumbnails(const PageThumbnails&) = delete;
    PageThumbnails& operator=(const PageThumbnails&) = delete;

    // The file whose pictures are made from now on, `size` pixels each way
    // at most; its page count is delivered first. An empty path stops.
    void Show(const wxString& path, int size);
    // The pages (from 1) of the file shown to make next, most wanted first;
    // replaces what was asked for before.
    void Want(const std::vector<unsigned>& pages);

private:
    void work();

    wxEvtHandler& owner;
    CountReady onCount;
    PageReady onPage;
    std::shared_ptr<std::atomic<bool>> stop;

    std::mutex mutex;
    std::condition_variable wake;
    // What the GUI thread asked for, under the mutex.
    wxString shownPath;
    int shownSize = 0;
    unsigned shown = 0;  // counts the files shown, so the worker sees a change
    std::deque<unsigned> wanted;
    std::thread worker;
};
