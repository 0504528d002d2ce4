#include <algorithm>
#include <cstdlib>

#include <dlfcn.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "page_picture.h"
#include "pdfengine_ocr.h"
#include "recogniser.h"

namespace {

// Tesseract prints its diagnostics to the standard error unless told to
// write them elsewhere; the conversion reports in its own words.
void quiet(tesseract::TessBaseAPI& api)
{
    api.SetVariable("debug_file", "/dev/null");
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

struct cancel_poll {
    const std::function<bool()>* cancelled;
    static bool call(void* self, int) { return (*static_cast<cancel_poll*>(self)->cancelled)(); }
};

class tesseract_recogniser : public vrx_recogniser {
public:
    bool init(const std::string& languages, std::string& error)
    {
        single_threaded_here();
        quiet(api_);
        if (api_.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0 &&
            api_.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
            error = "the recognition data for " + languages + " cannot be loaded";
            return false;
        }
        api_.SetPageSegMode(tesseract::PSM_AUTO);
        return true;
    }

    bool recognise(vrx_gray_page& page, vrx_recognised_page& result, const std::function<bool()>& cancelled,
                   std::string& error) override
    {
        single_threaded_here();
        result = vrx_recognised_page();
        result.width = page.width;
        result.height = page.height;
        // A black-and-white page goes in as such: Tesseract then has no
        // threshold to find and no gray copy to keep, which is what a
        // Group 4 scan read from its file gets too.
        if (page.bilevel) {
            const std::vector<uint8_t> rows = vrx_bilevel_rows(page);
            api_.SetImage(rows.data(), static_cast<int>(page.width), static_cast<int>(page.height), 0,
                          static_cast<int>((page.width + 7) / 8));
        } else {
            api_.SetImage(page.pixels.data(), static_cast<int>(page.width), static_cast<int>(page.height), 1,
                          static_cast<int>(page.width));
        }
        // Tesseract works on a copy of its own.
        page.pixels = std::vector<uint8_t>();
        api_.SetSourceResolution(static_cast<int>(page.resolution));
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
};

}  // namespace

std::unique_ptr<vrx_recogniser> vrx_tesseract_recogniser(const std::string& languages, std::string& error)
{
    // Tesseract starts with the languages it finds and leaves out the rest.
    const std::string missing = vrx_ocr_missing_language(languages);
    if (!missing.empty()) {
        error = "the language " + missing + " is not installed";
        return nullptr;
    }
    std::unique_ptr<tesseract_recogniser> r(new tesseract_recogniser);
    if (!r->init(languages, error))
        return nullptr;
    return r;
}

std::vector<std::string> vrx_ocr_installed_languages()
{
    // A recogniser that starts on no language still finds the data folder.
    const vrx_kept_tiff_handlers kept;
    tesseract::TessBaseAPI api;
    quiet(api);
    api.Init(nullptr, "\x01", tesseract::OEM_DEFAULT);
    std::vector<std::string> all, languages;
    api.GetAvailableLanguagesAsVector(&all);
    // The orientation and script data recognises no text.
    for (const std::string& l : all)
        if (l != "osd")
            languages.push_back(l);
    std::sort(languages.begin(), languages.end());
    return languages;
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
