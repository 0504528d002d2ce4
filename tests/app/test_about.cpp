// The About dialog: a fresh modal dialog per click with its title, size,
// style, texts and link, closed by "Ok" or by its close box.
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "AboutDlg.h"
#include "gui_test_support.h"

namespace {

// Expects the About dialog, lets the test look at it and close it while it
// is "shown", and reports the modal run as ended with OK.
class ExpectAbout : public wxExpectModalBase<AboutDlg, ExpectAbout>
{
public:
    explicit ExpectAbout(std::function<void(AboutDlg*)> handle) : handle(std::move(handle)) {}

protected:
    // The test framework calls this where the dialog's modal loop would have run, so there is no
    // event loop under the callback. The returned id becomes the result the code that opened the
    // dialog gets, whatever the callback did.
    int OnInvoked(AboutDlg* about) const override
    {
        handle(about);
        return wxID_OK;
    }

private:
    std::function<void(AboutDlg*)> handle;
};

struct AboutRow {
    long id;
    const char* name;
    int x, y;
    int width, height;  // 0: the toolkit's default size, fitted to the label
};

// In creation order.
const AboutRow aboutControls[] = {
    {1008, "WxStaticText2", 56, 78, 0, 0},
    {1007, "WxHyperLinkCtrl1", 126, 107, 89, 17},
    {1006, "WxStaticText1", 122, 27, 0, 0},
    {1005, "groupBox", 9, 13, 318, 126},
    {1002, "btClose", 130, 150, 75, 25},
};

// A failed ASSERT leaves only this function, not the caller's callback, so the dialog is still
// closed afterwards and the test cannot hang on it.
void checkAboutDialog(AboutDlg* about)
{
    EXPECT_EQ(about->GetTitle(), "About");
    EXPECT_EQ(about->GetId(), 1);
    EXPECT_EQ(about->GetName(), "dialog");
    EXPECT_EQ(about->GetParent(), nullptr);
    EXPECT_EQ(about->GetSize(), wxSize(345, 224));
    // The client area leaves out task bars and panels. Integer division rounds the centred
    // position down: an area of 1920 by 1040 at (0, 0) gives x = (1920 - 345) / 2 = 787 and y =
    // (1040 - 224) / 2 = 408.
    const wxRect area = wxDisplay(about).GetClientArea();
    EXPECT_EQ(about->GetPosition(), wxPoint(area.x + (area.width - 345) / 2, area.y + (area.height - 224) / 2));
    const long style = about->GetWindowStyleFlag();
    // The flags are compared one at a time with their full value, because a flag may hold several
    // bits and a nonzero result would accept part of it. The casts give the list a single element
    // type.
    for (long flag : {long(wxCAPTION), long(wxSTAY_ON_TOP), long(wxCLOSE_BOX), long(wxSYSTEM_MENU),
                      long(wxDIALOG_NO_PARENT)}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(style & flag, flag);
    }
    EXPECT_EQ(style & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER), 0);

    // The controls are children of the dialog itself, in creation order.
    const wxWindowList& children = about->GetChildren();
    // This must stop the function on a mismatch, since the loop below indexes the child list once
    // per row.
    ASSERT_EQ(children.size(), std::size(aboutControls));
    size_t index = 0;
    for (const AboutRow& row : aboutControls) {
        SCOPED_TRACE(row.name);
        // FindWindow also finds windows nested deeper. Comparing the result with the child at the
        // same index proves that it is a direct child and stands at its place in the creation
        // order.
        wxWindow* window = about->FindWindow(row.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(children[index++], window);
        EXPECT_EQ(window->GetName(), row.name);
        EXPECT_EQ(window->GetPosition(), wxPoint(row.x, row.y));
        const wxSize expectedSize = row.width != 0 ? wxSize(row.width, row.height) : window->GetBestSize();
        EXPECT_EQ(window->GetSize(), expectedSize);
    }

    // The cast gives null both for a missing id and for a control of another kind, so the ASSERT
    // after it covers both.
    auto* product = dynamic_cast<wxStaticText*>(about->FindWindow(1006));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetLabel(), "VORALIX ver 1.21");

    auto* notice = dynamic_cast<wxStaticText*>(about->FindWindow(1008));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->GetLabel().StartsWith("Copyright")) << notice->GetLabel().utf8_string();
    EXPECT_EQ(notice->GetLabel().Find('\n'), wxNOT_FOUND) << "one line";

    auto* frame = dynamic_cast<wxStaticBox*>(about->FindWindow(1005));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetLabel().empty());

    auto* ok = dynamic_cast<wxButton*>(about->FindWindow(1002));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "Ok");

    auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(about->FindWindow(1007));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetNormalColour(), wxColour(0, 0, 255));
    const wxFont font = link->GetFont();
    EXPECT_TRUE(font.GetUnderlined());
    EXPECT_EQ(font.GetPointSize(), 8);
    EXPECT_EQ(font.GetFamily(), wxFONTFAMILY_SWISS);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font.GetFaceName(), "MS Sans Serif");
    EXPECT_TRUE(link->HasFlag(wxHL_CONTEXTMENU));
    // HasFlag is true when any bit of the mask is set. The explicit "no border" style is itself a
    // bit of the border mask, so it is taken out; otherwise a link created without a border would
    // fail here.
    EXPECT_FALSE(link->HasFlag(wxBORDER_MASK & ~wxNO_BORDER)) << "no border";
    // The link shows the site's domain and leads to the site.
    EXPECT_TRUE(link->GetURL().StartsWith("https://" + link->GetLabel())) << link->GetURL().utf8_string();
}

}  // namespace

TEST_F(MainDialogTest, AboutOpensAFreshDialogEachTimeThatOkAndCloseBoxClose)
{
    enum class Closer { ok, closeBox, escape };
    for (Closer closer : {Closer::ok, Closer::closeBox, Closer::escape}) {
        SCOPED_TRACE(closer == Closer::ok ? "\"Ok\"" : closer == Closer::closeBox ? "close box" : "Esc");
        // After the events are flushed this pointer is only compared as an address, because the
        // dialog it pointed to is gone by then.
        AboutDlg* seen = nullptr;
        wxTEST_DIALOG(click(idAbout), ExpectAbout([&](AboutDlg* about) {
                          seen = about;
                          checkAboutDialog(about);
                          if (closer == Closer::closeBox) {
                              wxCloseEvent event(wxEVT_CLOSE_WINDOW, about->GetId());
                              event.SetEventObject(about);
                              // ProcessWindowEvent runs the handlers before it returns, so the
                              // result of the close can be checked at the end of this same
                              // callback.
                              about->ProcessWindowEvent(event);
                          } else if (closer == Closer::escape) {
                              // The key as the dialog's key hook sees it,
                              // with the dialog on screen as it would be.
                              about->Show();
                              wxKeyEvent key(wxEVT_CHAR_HOOK);
                              key.m_keyCode = WXK_ESCAPE;
                              key.SetEventObject(about);
                              about->ProcessWindowEvent(key);
                          } else {
                              wxWindow* ok = about->FindWindow(1002);
                              ASSERT_NE(ok, nullptr);
                              wxCommandEvent event(wxEVT_BUTTON, 1002);
                              event.SetEventObject(ok);
                              // The event starts at the button and, being a command event, travels
                              // up to the dialog if the button does not handle it, as a real click
                              // would.
                              ok->ProcessWindowEvent(event);
                          }
                          // Destruction is only scheduled at this point, so the pointer is still
                          // valid. Later the object can no longer be asked.
                          EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(about)) << "the dialog destroys itself";
                      }));
        ASSERT_NE(seen, nullptr);
        flushEvents();
        EXPECT_EQ(wxTopLevelWindows.Find(seen), nullptr) << "nothing of the dialog survives its close";
        EXPECT_TRUE(dialog->IsShown());
    }
}
