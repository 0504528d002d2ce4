// Entry point of the GUI tests: starts the toolkit with the program's own
// application object (its OnInit runs in each test's fixture), fails the test
// on any wx assertion and on any modal dialog nobody expected.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "PRISMELApp.h"
#include "gui_test_support.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    installFailingAssertHandler();
    wxApp::SetInstance(new PRISMELDlgApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit could not start (is DISPLAY set?)\n");
        return 1;
    }
    int result = 0;
    {
        // An active event loop lets the tests yield to the toolkit while they
        // wait for a condition, as the program's main loop would.
        wxGUIEventLoop loop;
        wxEventLoopActivator activeLoop(&loop);
        GuiTestModalHook unexpectedDialogs;
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}
