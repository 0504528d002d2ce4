/*
 * Lets pool workers check the stored strips and tiles of pages before the writer needs them.
 * run_one claims a page under mutex_, checks it unlocked through the handle of its worker slot,
 * then publishes the checks and the page's state. The writer's calls to outcome start the work,
 * move the window forward and free earlier pages. When outcome returns false, the caller does the
 * check itself.
 */
#include "verify_ahead.h"

#include <algorithm>
#include <system_error>

#include "image_io.h"
#include "verify.h"

// Asking for the worker count starts the pool. With no workers nothing is attached and outcome
// returns false. Three workers give a window of 12 pages.
vrx_verifier::vrx_verifier(vrx_workers& workers, const std::string& input_path, const vrx_state& state,
                           bool everything)
    : state_(state),
      everything_(everything),
      workers_(workers),
      threads_(static_cast<unsigned>(workers.workers())),
      // Outcomes are small: a few pages per thread keep every thread busy
      // through uneven pages without running far ahead of the writer.
      window_(static_cast<uint16_t>(std::min(std::max(threads_, 1u) * 4u, 4096u))),
      handles_(input_path, std::max(threads_, 1u), state.directory_offsets)
{
}

vrx_verifier::~vrx_verifier()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    // mutex_ is free here because detach waits for running pieces, and run_one needs the mutex to
    // finish.
    if (started_)
        workers_.detach(this);
}

void vrx_verifier::start()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        // Both lists get their full size before attaching, since run_one takes the end of the work
        // from pages_.size().
        pages_.assign(state_.page_count, {});
        states_.assign(state_.page_count, page_state::waiting);
    }
    if (threads_ != 0)
        workers_.attach(this);
}

bool vrx_verifier::run_one(int slot)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With the writer on page 5 and a window of 8, pages up to 12 can be claimed. False lets the
    // pool rest this source until the next poke.
    if (quit_ || next_ >= pages_.size() || next_ >= writing_ + window_)
        return false;
    const uint32_t page = next_++;
    lock.unlock();
    std::vector<check> checks;
    const bool verified = verify_page(slot, page, checks);
    lock.lock();
    // The writer may have passed this page meanwhile; storing its checks now would refill a list
    // already freed.
    if (page >= dropped_) {
        pages_[page] = std::move(checks);
        states_[page] = verified ? page_state::verified : page_state::unverified;
    }
    done_.notify_all();
    return true;
}

// True means the checks ran, not that the data is sound; damage is recorded in the check itself.
bool vrx_verifier::verify_page(int slot, uint32_t page, std::vector<check>& checks)
{
    vrx_input_handle* handle = handles_.of(slot, state_.page_list[page].directory);
    if (handle == nullptr)
        return false;
    vrx_input_handle& h = *handle;
    TIFF* tif = h.tif;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t length = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    // The checks a page of this compression gets when its data passes
    // through (the writer checks itself whatever else it decides).
    const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    const bool decoded = compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3 ||
                         compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
                         compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    if (!deflate && !decoded && !everything_)
        return true;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t stored = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < stored; ++k) {
        check c;
        c.index = k;
        c.inflate = deflate;
        c.expected = deflate ? vrx_stored_bytes(tif, length, tiled, k) : 0;
        // The handle serves many items, so leftover warnings would be credited to the wrong one.
        h.warnings.clear();
        uint64_t stored_bytes = 0;
        c.sound = vrx_check_stored(tif, h.messages, tiled, k, c.inflate, c.expected, h.scratch, c.reason,
                                   &stored_bytes);
        c.warnings.swap(h.warnings);
        // Copied out because c is moved into the list before the last test.
        const bool sound = c.sound;
        // A small single strip the check has read is kept for the writer,
        // which copies it.
        constexpr uint64_t kept_at_most = uint64_t(1) << 20;
        // stored_bytes is 0 when scratch holds decoded pixels, which must not be kept as stored
        // data.
        if (sound && !tiled && stored == 1 && stored_bytes != 0 && stored_bytes <= kept_at_most)
            c.stored.assign(h.scratch.get(), h.scratch.get() + stored_bytes);
        checks.push_back(std::move(c));
        // The writer stops at the first damage it finds.
        if (!sound)
            break;
    }
    return true;
}

bool vrx_verifier::outcome(uint32_t page, uint32_t index, bool inflate, uint64_t expected, bool& sound,
                           std::string& reason)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) {
        lock.unlock();
        start();
        lock.lock();
    }
    if (threads_ == 0 || page >= pages_.size() || page < dropped_)
        return false;
    if (page > writing_) {
        // Each page the writer moves on lets more pages be verified.
        writing_ = page;
        // Swapping with an empty vector releases the memory, which clear would keep.
        for (; dropped_ < page; ++dropped_)
            std::vector<check>().swap(pages_[dropped_]);
        lock.unlock();
        workers_.poke(this);
        lock.lock();
    }
    if (states_[page] == page_state::waiting && page >= next_) {
        // No worker has begun the page (they may be busy for seconds with
        // a page's text): the writer checks it itself rather than wait.
        next_ = page + 1;
        // Later items of this page then return false at once; left waiting, they would block
        // forever, as no worker will claim it.
        states_[page] = page_state::unverified;
        return false;
    }
    done_.wait(lock, [&] { return states_[page] != page_state::waiting; });
    if (states_[page] != page_state::verified)
        return false;
    for (const check& c : pages_[page]) {
        if (c.index != index)
            continue;
        // The worker judged by compression alone, so a Deflate page the writer re-encodes is asked
        // for with inflate false and does not match.
        if (c.inflate != inflate || c.expected != expected)
            return false;
        // Copied under the lock, so that the replay can run with the mutex free for the workers.
        const std::vector<std::pair<std::string, std::string>> warnings = c.warnings;
        sound = c.sound;
        reason = c.reason;
        lock.unlock();
        vrx_replay_warnings(warnings);
        return true;
    }
    return false;
}

bool vrx_verifier::take_stored(uint32_t page, uint64_t size, std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (page >= pages_.size() || page < dropped_ || states_[page] != page_state::verified || pages_[page].empty())
        return false;
    check& c = pages_[page].front();
    if (c.index != 0 || c.stored.empty() || c.stored.size() != size)
        return false;
    // The bytes are handed over, not copied, so this must come before outcome is asked for a later
    // page, which drops them.
    bytes.swap(c.stored);
    return true;
}
