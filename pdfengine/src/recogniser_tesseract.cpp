#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "page_picture.h"
#include "pdfengine_ocr.h"
#include "recogniser.h"

namespace {

// Tesseract prints its diagnostics to the standard error unless told to
// write them elsewhere; the conversion reports in its own words. The
// setting is the process's, not the api's: it is set once, before any
// recogniser can report, so that recognisers made side by side do not
// write it while others read it.
void quiet(tesseract::TessBaseAPI& api)
{
    static std::once_flag once;
    std::call_once(once, [&api] { api.SetVariable("debug_file", "/dev/null"); });
}

// Tesseract's OpenMP threads would compete with the conversion's workers
// (one recogniser each), and their busy waiting makes a loaded machine
// crawl. The OpenMP runtime reads OMP_THREAD_LIMIT only when it is loaded,
// before the program starts, so setting it here would be too late; instead
// the parallel regions of the calling thread are made to run on it alone
// (a setting each thread has of its own), unless the person set a limit.
// The runtime is the one Tesseract was linked with, found by name, so that
// none is needed when Tesseract uses none.
void single_threaded_here()
{
    using levels_setter = void (*)(int);
    static const levels_setter set = [] {
        if (std::getenv("OMP_THREAD_LIMIT") != nullptr)
            return levels_setter(nullptr);
        return reinterpret_cast<levels_setter>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    }();
    if (set != nullptr)
        set(0);
}

// The orientation detector's confidence grows with the text it weighs:
// a page of a few short lines gets 1 to 4, a page of prose 20 to 30. Below
// this it has too little to go on, and a page turned the wrong way is worse
// than one left as its file shows it.
constexpr float least_orientation_confidence = 5.0f;

// The TIFF orientation whose display turns a picture clockwise by `turn`
// degrees.
uint16_t orientation_turning(int turn)
{
    return turn == 90 ? ORIENTATION_RIGHTTOP : turn == 180 ? ORIENTATION_BOTRIGHT : ORIENTATION_LEFTBOT;
}

// Hands `page` to `api` as a picture, black and white as such (`rows`
// keeps their bits while the api needs them).
void set_picture(tesseract::TessBaseAPI& api, const vrx_gray_page& page, std::vector<uint8_t>& rows)
{
    // A black-and-white page goes in as such: Tesseract then has no
    // threshold to find and no gray copy to keep, which is what a Group 4
    // scan read from its file gets too.
    if (page.bilevel) {
        rows = vrx_bilevel_rows(page);
        api.SetImage(rows.data(), static_cast<int>(page.width), static_cast<int>(page.height), 0,
                     static_cast<int>((page.width + 7) / 8));
    } else {
        api.SetImage(page.pixels.data(), static_cast<int>(page.width), static_cast<int>(page.height), 1,
                     static_cast<int>(page.width));
    }
    api.SetSourceResolution(static_cast<int>(page.resolution));
}

struct cancel_poll {
    const std::function<bool()>* cancelled;
    static bool call(void* self, int) { return (*static_cast<cancel_poll*>(self)->cancelled)(); }
};

class tesseract_recogniser : public vrx_recogniser {
public:
    bool init(const std::string& languages, bool upright, std::string& error)
    {
        single_threaded_here();
        quiet(api_);
        if (api_.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0 &&
            api_.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
            error = "the recognition data for " + languages + " cannot be loaded";
            return false;
        }
        api_.SetPageSegMode(tesseract::PSM_AUTO);
        if (upright) {
            // The orientation data has no recogniser for the newer engine.
            orientation_.reset(new tesseract::TessBaseAPI);
            quiet(*orientation_);
            if (orientation_->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
                error = "the orientation detection data osd cannot be loaded";
                return false;
            }
            orientation_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
        return true;
    }

    bool recognise(vrx_gray_page& page, vrx_recognised_page& result, const std::function<bool()>& cancelled,
                   std::string& error) override
    {
        single_threaded_here();
        result = vrx_recognised_page();
        if (orientation_) {
            result.turn = upright_turn(page);
            if (cancelled()) {
                error = "cancelled";
                return false;
            }
            if (result.turn != 0) {
                vrx_gray_page upright;
                upright.bilevel = page.bilevel;
                vrx_display_picture(std::move(page.pixels), page.width, page.height,
                                    orientation_turning(result.turn), page.resolution, page.resolution, upright);
                page = std::move(upright);
            }
        }
        result.width = page.width;
        result.height = page.height;
        {
            std::vector<uint8_t> rows;
            set_picture(api_, page, rows);
        }
        // Tesseract works on a copy of its own.
        page.pixels = std::vector<uint8_t>();
        cancel_poll poll{&cancelled};
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = cancel_poll::call;
        monitor.cancel_this = &poll;
        const bool done = api_.Recognize(&monitor) == 0 && !cancelled();
        if (done)
            collect(result);
        else
            error = cancelled() ? "cancelled" : "the recogniser failed";
        api_.Clear();
        return done;
    }

private:
    // Degrees clockwise by which `page` is to be turned for its text to
    // stand upright; 0 when it stands so, or the detector is not sure.
    int upright_turn(const vrx_gray_page& page)
    {
        std::vector<uint8_t> rows;
        set_picture(*orientation_, page, rows);
        int degrees = 0;
        float confidence = 0, script_confidence = 0;
        const char* script = nullptr;
        const bool found = orientation_->DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
        orientation_->Clear();
        if (!found || !(confidence >= least_orientation_confidence) || degrees % 90 != 0)
            return 0;
        // The detector names the turn the text was given; turning the page
        // back by it stands the text upright.
        return (360 - (degrees % 360 + 360) % 360) % 360;
    }

    void collect(vrx_recognised_page& result)
    {
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (!it)
            return;
        const auto word = tesseract::RIL_WORD, line = tesseract::RIL_TEXTLINE;
        int line_top = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bool have_baseline = false;
        do {
            if (it->Empty(word))
                continue;
            if (it->IsAtBeginningOf(line)) {
                int l, r, b;
                if (!it->BoundingBox(line, &l, &line_top, &r, &b))
                    line_top = 0;
                have_baseline = it->Baseline(line, &bx1, &by1, &bx2, &by2);
            }
            std::unique_ptr<char[]> text(it->GetUTF8Text(word));
            vrx_recognised_word w;
            if (text)
                w.text = text.get();
            it->BoundingBox(word, &w.left, &w.top, &w.right, &w.bottom);
            w.baseline = static_cast<float>(w.bottom);
            if (have_baseline && bx2 != bx1) {
                const float at = 0.5f * static_cast<float>(w.left + w.right);
                w.baseline = static_cast<float>(by1) + static_cast<float>(by2 - by1) * (at - static_cast<float>(bx1)) /
                                                            static_cast<float>(bx2 - bx1);
            }
            w.ascent = w.baseline - static_cast<float>(std::min(line_top, w.top));
            w.line_end = it->IsAtFinalElement(line, word);
            if (!w.text.empty())
                result.words.push_back(std::move(w));
        } while (it->Next(word));
    }

    tesseract::TessBaseAPI api_;
    // The orientation detector; null when pages are read as they are.
    std::unique_ptr<tesseract::TessBaseAPI> orientation_;
};

}  // namespace

namespace {

std::unique_ptr<vrx_recogniser> tesseract_recogniser_for(const std::string& languages, bool upright,
                                                         std::string& error)
{
    // Tesseract starts with the languages it finds and leaves out the rest.
    const std::string missing = vrx_ocr_missing_language(languages);
    if (!missing.empty()) {
        error = "the language " + missing + " is not installed";
        return nullptr;
    }
    if (upright && !vrx_ocr_orientation_installed()) {
        error = "the orientation detection data osd is not installed";
        return nullptr;
    }
    std::unique_ptr<tesseract_recogniser> r(new tesseract_recogniser);
    if (!r->init(languages, upright, error))
        return nullptr;
    return r;
}

// Every data set Tesseract finds: the languages and the orientation data.
std::vector<std::string> installed_data()
{
    // A recogniser that starts on no language still finds the data folder.
    const vrx_kept_tiff_handlers kept;
    tesseract::TessBaseAPI api;
    quiet(api);
    api.Init(nullptr, "\x01", tesseract::OEM_DEFAULT);
    std::vector<std::string> all;
    api.GetAvailableLanguagesAsVector(&all);
    return all;
}

}  // namespace

std::unique_ptr<vrx_recogniser> vrx_tesseract_recogniser(const std::string& languages, std::string& error)
{
    return tesseract_recogniser_for(languages, false, error);
}

std::unique_ptr<vrx_recogniser> vrx_tesseract_upright_recogniser(const std::string& languages, std::string& error)
{
    return tesseract_recogniser_for(languages, true, error);
}

std::vector<std::string> vrx_ocr_installed_languages()
{
    std::vector<std::string> languages;
    // The orientation and script data recognises no text.
    for (const std::string& l : installed_data())
        if (l != "osd")
            languages.push_back(l);
    std::sort(languages.begin(), languages.end());
    return languages;
}

bool vrx_ocr_orientation_installed()
{
    const std::vector<std::string> all = installed_data();
    return std::find(all.begin(), all.end(), "osd") != all.end();
}

std::string vrx_ocr_missing_language(const std::string& languages)
{
    const std::vector<std::string> installed = vrx_ocr_installed_languages();
    size_t from = 0;
    for (;;) {
        const size_t plus = languages.find('+', from);
        const std::string name = languages.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (name.empty() || std::find(installed.begin(), installed.end(), name) == installed.end())
            return name.empty() ? languages : name;
        if (plus == std::string::npos)
            return std::string();
        from = plus + 1;
    }
}
