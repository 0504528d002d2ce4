#include "PageThumbnails.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

#include <tiffio.h>

#include "PathText.h"

namespace {

// A picture as plain bytes: wxImage shares its data without locking, so
// only the GUI thread makes images of these.
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Pictures already made this session, by file and size, while the file is
// unchanged. Only the worker thread touches them.
struct CachedFile
{
    time_t modified = 0;
    off_t fileSize = 0;
    PageCount count;
    std::map<unsigned, Picture> pictures;
    size_t bytes = 0;
};

// Enough for several files of a few hundred pages each; the files shown
// longest ago give way first.
const size_t cacheLimit = size_t(256) << 20;

class Cache
{
public:
    // The entry of `path` at `size`, emptied when the file changed.
    CachedFile& entry(const std::string& path, int size, const struct stat& status)
    {
        const Key key{path, size};
        auto found = files.find(key);
        if (found == files.end()) {
            found = files.emplace(key, CachedFile()).first;
        } else if (found->second.modified != status.st_mtime || found->second.fileSize != status.st_size) {
            total -= found->second.bytes;
            found->second = CachedFile();
        }
        found->second.modified = status.st_mtime;
        found->second.fileSize = status.st_size;
        order.remove(key);
        order.push_back(key);
        return found->second;
    }

    void add(CachedFile& file, unsigned page, Picture picture)
    {
        const size_t bytes = picture.rgb.size() + sizeof(Picture);
        file.pictures[page] = std::move(picture);
        file.bytes += bytes;
        total += bytes;
        // The entry in use is the last in order and never given way.
        while (total > cacheLimit && order.size() > 1) {
            const auto oldest = files.find(order.front());
            total -= oldest->second.bytes;
            files.erase(oldest);
            order.pop_front();
        }
    }

private:
    using Key = std::pair<std::string, int>;
    std::map<Key, CachedFile> files;
    std::list<Key> order;
    size_t total = 0;
};

// The largest band of pixels decoded at once: a page larger than that in
// one strip gets no picture rather than a huge allocation.
const uint64_t bandPixelLimit = uint64_t(64) << 20;

// A bilevel page stored in strips, shrunk to fit `size` by the share of
// dark pixels that fall on each picture pixel; read strip by strip from
// libtiff's decoding straight into the sums, several times quicker than
// through RGBA. False when the page is not of that kind.
bool decodeBilevel(TIFF* tiff, int size, Picture* picture)
{
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (bits != 1 || samples != 1 || TIFFIsTiled(tiff) || orientation != ORIENTATION_TOPLEFT ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) || width == 0 ||
        height == 0)
        return false;
    rowsPerStrip = std::min(rowsPerStrip == 0 ? height : rowsPerStrip, height);
    const tmsize_t rowBytes = (width + 7) / 8;
    const tmsize_t stripSize = TIFFStripSize(tiff);
    if (stripSize < rowBytes * tmsize_t(rowsPerStrip) || uint64_t(stripSize) > bandPixelLimit)
        return false;

    const double scale = std::min(1.0, double(size) / std::max(width, height));
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    std::vector<uint32_t> ones(size_t(w) * h, 0), all(size_t(w) * h, 0);
    std::vector<uint32_t> columnOf(width);
    for (uint32_t x = 0; x < width; ++x)
        columnOf[x] = std::min<uint32_t>(w - 1, uint32_t(x * scale));
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t top = s * rowsPerStrip;
        if (top >= height)
            break;
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        if (TIFFReadEncodedStrip(tiff, s, strip.data(), rowBytes * tmsize_t(rows)) < rowBytes * tmsize_t(rows))
            return false;
        for (uint32_t y = 0; y < rows; ++y) {
            const size_t line = size_t(std::min<uint32_t>(h - 1, uint32_t((top + y) * scale))) * w;
            const uint8_t* bytes = &strip[size_t(y) * rowBytes];
            for (uint32_t x = 0; x < width; x += 8) {
                const uint8_t byte = bytes[x / 8];
                const uint32_t end = std::min(width, x + 8);
                if (columnOf[x] == columnOf[end - 1]) {
                    // The whole byte falls on one picture pixel.
                    const unsigned kept = end - x;
                    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - kept));
                    ones[line + columnOf[x]] += static_cast<uint32_t>(__builtin_popcount(byte & mask));
                    all[line + columnOf[x]] += kept;
                    continue;
                }
                for (uint32_t bit = x; bit < end; ++bit) {
                    ones[line + columnOf[bit]] += (byte >> (7 - (bit - x))) & 1;
                    all[line + columnOf[bit]] += 1;
                }
            }
        }
    }
    picture->width = w;
    picture->height = h;
    picture->rgb.resize(size_t(w) * h * 3);
    const bool oneIsDark = photometric == PHOTOMETRIC_MINISWHITE;
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const uint32_t total = std::max(1u, all[i]);
        const uint32_t light = oneIsDark ? total - ones[i] : ones[i];
        const auto gray = static_cast<unsigned char>((light * 255 + total / 2) / total);
        picture->rgb[i * 3] = picture->rgb[i * 3 + 1] = picture->rgb[i * 3 + 2] = gray;
    }
    return true;
}

// The page as a person sees it, shrunk to fit `size` by averaging the
// pixels that fall on each picture pixel (a scan's thin lines stay visible);
// empty when libtiff cannot decode it. The page is read in bands of whole
// strips or tiles, so a large page needs little memory.
Picture decodePage(TIFF* tiff, int size)
{
    Picture bilevel;
    if (decodeBilevel(tiff, size, &bilevel))
        return bilevel;
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message))
        return Picture();
    const uint32_t width = image.width, height = image.height;
    uint32_t unit = height;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // Bands follow the stored rows; a page stored in another orientation is
    // decoded whole so that libtiff turns it.
    uint32_t band = unit == 0 || unit >= height ? height : std::min(height, unit * std::max(1u, 256 / unit + 1));
    if (orientation != ORIENTATION_TOPLEFT)
        band = height;
    if (width == 0 || height == 0 || uint64_t(width) * band > bandPixelLimit) {
        TIFFRGBAImageEnd(&image);
        return Picture();
    }
    image.req_orientation = ORIENTATION_TOPLEFT;

    const double scale = std::min(1.0, double(size) / std::max(width, height));
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    std::vector<uint32_t> sums(size_t(w) * h * 4, 0);
    std::vector<uint32_t> columnOf(width);
    for (uint32_t x = 0; x < width; ++x)
        columnOf[x] = std::min<uint32_t>(w - 1, uint32_t(x * scale));
    std::vector<uint32_t> raster(size_t(width) * band);
    bool ok = true;
    for (uint32_t top = 0; top < height && ok; top += band) {
        const uint32_t rows = std::min(band, height - top);
        image.row_offset = static_cast<int>(top);
        ok = TIFFRGBAImageGet(&image, raster.data(), width, rows) != 0;
        for (uint32_t y = 0; y < rows && ok; ++y) {
            uint32_t* target = &sums[size_t(std::min<uint32_t>(h - 1, uint32_t((top + y) * scale))) * w * 4];
            const uint32_t* source = &raster[size_t(y) * width];
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t* sum = target + size_t(columnOf[x]) * 4;
                sum[0] += TIFFGetR(source[x]);
                sum[1] += TIFFGetG(source[x]);
                sum[2] += TIFFGetB(source[x]);
                sum[3] += 1;
            }
        }
    }
    TIFFRGBAImageEnd(&image);
    if (!ok)
        return Picture();
    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.resize(size_t(w) * h * 3);
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const uint32_t count = std::max(1u, sums[i * 4 + 3]);
        for (int c = 0; c < 3; ++c)
            picture.rgb[i * 3 + c] = static_cast<unsigned char>((sums[i * 4 + c] + count / 2) / count);
    }
    return picture;
}

}  // namespace

PageThumbnails::PageThumbnails(wxEvtHandler& owner, CountReady onCount, PageReady onPage)
    : owner(owner), onCount(std::move(onCount)), onPage(std::move(onPage)),
      stop(std::make_shared<std::atomic<bool>>(false))
{
    worker = std::thread([this] { work(); });
}

PageThumbnails::~PageThumbnails()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        *stop = true;
    }
    wake.notify_all();
    worker.join();
}

void PageThumbnails::Show(const wxString& path, int size)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        shownPath = wxString(path.wc_str());
        shownSize = size;
        ++shown;
        wanted.clear();
    }
    wake.notify_one();
}

void PageThumbnails::Want(const std::vector<unsigned>& pages)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        wanted.assign(pages.begin(), pages.end());
    }
    wake.notify_one();
}

void PageThumbnails::work()
{
    Cache cache;
    // The file being read and what is known of it, for as long as it is shown.
    unsigned current = 0;
    wxString path;
    int size = 0;
    CachedFile* file = nullptr;
    std::unique_ptr<TiffReading> reading;
    auto stopped = stop;

    for (;;) {
        unsigned page = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return *stop || shown != current || (!wanted.empty() && file != nullptr); });
            if (*stop)
                return;
            if (shown != current) {
                current = shown;
                path = wxString(shownPath.wc_str());
                size = shownSize;
                file = nullptr;
                reading.reset();
            } else {
                page = wanted.front();
                wanted.pop_front();
            }
        }

        if (page == 0) {
            // A new file: its count first, from the cache while the file is
            // unchanged.
            if (path.empty())
                continue;
            const std::string bytes = toPath(path);
            struct stat status;
            PageCount count;
            if (stat(bytes.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
                count = countPages(bytes);
            } else {
                file = &cache.entry(bytes, size, status);
                if (!file->count.known)
                    file->count = countPages(bytes);
                count = file->count;
                if (count.pages == 0)
                    file = nullptr;
            }
            owner.CallAfter([this, stopped, path, count] {
                if (!*stopped)
                    onCount(path, count);
            });
            continue;
        }

        if (page > file->count.pages)
            continue;
        auto made = file->pictures.find(page);
        if (made == file->pictures.end()) {
            if (!reading)
                reading = std::make_unique<TiffReading>(toPath(path));
            Picture picture;
            if (reading->tiff() != nullptr && TIFFSetDirectory(reading->tiff(), static_cast<tdir_t>(page - 1)))
                picture = decodePage(reading->tiff(), size);
            cache.add(*file, page, std::move(picture));
            made = file->pictures.find(page);
        }
        const Picture& picture = made->second;
        owner.CallAfter([this, stopped, path, page, picture] {
            if (*stopped)
                return;
            wxImage image;
            if (picture.width > 0) {
                image.Create(picture.width, picture.height, false);
                std::copy(picture.rgb.begin(), picture.rgb.end(), image.GetData());
            }
            onPage(path, page, image);
        });
    }
}
