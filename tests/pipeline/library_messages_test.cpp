// Collecting the libraries' messages during a run.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "library_messages.h"

namespace {

using voralix::LibraryMessage;
using voralix::LibraryMessages;

bool holds(const std::vector<LibraryMessage>& messages, bool error, const std::string& text)
{
    for (const LibraryMessage& m : messages) {
        if (m.error == error && m.text == text)
            return true;
    }
    return false;
}

// A warning raised for every page of a long list must not crowd out the
// error that explains why the run failed.
TEST(LibraryMessages, AWarningOnEveryPageLeavesRoomForTheError)
{
    LibraryMessages messages;
    for (int page = 1; page <= 500; ++page)
        TIFFWarning("voralix", "page %d has an odd tag", page);
    TIFFError("voralix", "%s", "No support for scan.tif, page 501 with 16 bits per sample");
    const std::vector<LibraryMessage> got = messages.since(0);
    EXPECT_TRUE(holds(got, true, "No support for scan.tif, page 501 with 16 bits per sample"));
    EXPECT_TRUE(holds(got, false, "page 1 has an odd tag"));
}

// The engine's workers report from several threads at once.
TEST(LibraryMessages, TakesMessagesFromManyThreads)
{
    LibraryMessages messages;
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                TIFFError(("worker" + std::to_string(t)).c_str(), "message %d", i);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(messages.since(0).size(), 400u);
    EXPECT_EQ(messages.since(messages.mark()).size(), 0u);
}

}  // namespace
