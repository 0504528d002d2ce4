// Small pictures of a TIFF file's pages, decoded by libtiff on a thread of
// their own so that the window never waits for them, and kept for the rest
// of the session (a file changed on disk is read again).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/string.h>

class PageThumbnails
{
public:
    // Called on the GUI thread, through `owner`'s event queue: once with the
    // page count (or the reason the file cannot be read, count 0), then once
    // per page in order with its picture, at most `size` pixels each way.
    using CountReady = std::function<void(unsigned pages, const wxString& problem)>;
    using PageReady = std::function<void(unsigned page, const wxImage& picture)>;

    PageThumbnails(wxEvtHandler& owner, const wxString& path, int size, CountReady onCount, PageReady onPage);
    // Stops the decoding; nothing is delivered afterwards.
    ~PageThumbnails();

    PageThumbnails(const PageThumbnails&) = delete;
    PageThumbnails& operator=(const PageThumbnails&) = delete;

private:
    void work(const std::string& path, int size);

    wxEvtHandler& owner;
    CountReady onCount;
    PageReady onPage;
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread worker;
};
