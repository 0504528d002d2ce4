#include "PageThumbnails.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <map>
#include <mutex>
#include <vector>

#include <tiffio.h>
#include <wx/event.h>
#include <wx/translation.h>

#include "PathText.h"

namespace {

// A picture as plain bytes: wxImage shares its data without locking, so
// only the GUI thread makes images of these.
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Pictures already made this session, by file, while the file is unchanged.
struct CachedFile
{
    time_t modified = 0;
    off_t size = 0;
    int pictureSize = 0;
    unsigned pages = 0;
    std::vector<Picture> pictures;
};
std::mutex cacheMutex;
std::map<std::string, CachedFile> cache;

// The page as a person sees it, scaled to fit `size`; an empty picture when
// libtiff cannot decode it.
Picture decodePage(TIFF* tiff, int size)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // A picture of a page too large to decode whole is not made.
    if (width == 0 || height == 0 || uint64_t(width) * height > uint64_t(20000) * 20000)
        return Picture();
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return Picture();
    // Every step'th pixel: a thumbnail needs no better sampling than that,
    // and it keeps a large page quick.
    const double scale = std::min(1.0, double(size) / std::max(width, height));
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.resize(size_t(w) * h * 3);
    unsigned char* rgb = picture.rgb.data();
    for (int y = 0; y < h; ++y) {
        const size_t sy = std::min<size_t>(height - 1, size_t(y / scale));
        for (int x = 0; x < w; ++x) {
            const size_t sx = std::min<size_t>(width - 1, size_t(x / scale));
            const uint32_t p = raster[sy * width + sx];
            *rgb++ = static_cast<unsigned char>(TIFFGetR(p));
            *rgb++ = static_cast<unsigned char>(TIFFGetG(p));
            *rgb++ = static_cast<unsigned char>(TIFFGetB(p));
        }
    }
    return picture;
}

// What libtiff says about a file whose pictures are made is of no use to
// anyone: the picture or the count shows it. It is told to the file's own
// handle, so that it never reaches the process-wide handlers, which may be
// collecting a conversion's messages at the time.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* openQuietly(const std::string& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, ignoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreMessage, nullptr);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

}  // namespace

PageThumbnails::PageThumbnails(wxEvtHandler& owner, const wxString& path, int size, CountReady onCount,
                               PageReady onPage)
    : owner(owner), onCount(std::move(onCount)), onPage(std::move(onPage)),
      stop(std::make_shared<std::atomic<bool>>(false))
{
    worker = std::thread([this, file = toPath(path), size] { work(file, size); });
}

PageThumbnails::~PageThumbnails()
{
    *stop = true;
    if (worker.joinable())
        worker.join();
}

void PageThumbnails::work(const std::string& path, int size)
{
    // Deliveries check the flag again on the GUI thread: the owner may have
    // gone by the time they arrive there.
    auto stopped = stop;
    auto deliverCount = [this, stopped](unsigned pages, const wxString& problem) {
        owner.CallAfter([this, stopped, pages, problem] {
            if (!*stopped)
                onCount(pages, problem);
        });
    };
    auto deliverPage = [this, stopped](unsigned page, const Picture& picture) {
        owner.CallAfter([this, stopped, page, picture] {
            if (*stopped)
                return;
            wxImage image;
            if (picture.width > 0) {
                image.Create(picture.width, picture.height, false);
                std::copy(picture.rgb.begin(), picture.rgb.end(), image.GetData());
            }
            onPage(page, image);
        });
    };

    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        deliverCount(0, _("The file cannot be found."));
        return;
    }
    std::vector<Picture> known;
    unsigned knownPages = 0;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const auto found = cache.find(path);
        if (found != cache.end() && found->second.modified == status.st_mtime && found->second.size == status.st_size &&
            found->second.pictureSize == size) {
            known = found->second.pictures;
            knownPages = found->second.pages;
        }
    }
    if (knownPages != 0 && known.size() == knownPages) {
        deliverCount(knownPages, wxString());
        for (unsigned page = 0; page < knownPages && !*stop; ++page)
            deliverPage(page + 1, known[page]);
        return;
    }

    TIFF* tiff = openQuietly(path);
    if (tiff == nullptr) {
        deliverCount(0, _("The file cannot be read as a TIFF file."));
        return;
    }
    const unsigned pages = TIFFNumberOfDirectories(tiff);
    deliverCount(pages, wxString());
    std::vector<Picture> made;
    for (unsigned page = 0; page < pages && !*stop; ++page) {
        Picture picture;
        if (TIFFSetDirectory(tiff, static_cast<tdir_t>(page)))
            picture = decodePage(tiff, size);
        made.push_back(picture);
        deliverPage(page + 1, picture);
    }
    TIFFClose(tiff);
    if (made.size() == pages) {
        std::lock_guard<std::mutex> lock(cacheMutex);
        CachedFile& entry = cache[path];
        entry.modified = status.st_mtime;
        entry.size = status.st_size;
        entry.pictureSize = size;
        entry.pages = pages;
        entry.pictures = made;
    }
}
