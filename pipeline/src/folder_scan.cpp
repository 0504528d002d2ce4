// Folder scanning, the order of names a person expects, and the default PDF
// name of a list.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "voralix_pipeline.h"

namespace voralix {

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool endsWithIgnoringCase(const std::string& name, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    if (name.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (lowerAscii(name[name.size() - length + i]) != suffix[i])
            return false;
    }
    return true;
}

// -1, 0 or 1 for the digit runs starting at a[i] and b[j], compared as
// numbers of any length; both indices move past their runs.
int compareDigitRuns(const std::string& a, size_t& i, const std::string& b, size_t& j)
{
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit(b[j + 1]))
        ++j;
    size_t endA = i, endB = j;
    while (endA < a.size() && isDigit(a[endA]))
        ++endA;
    while (endB < b.size() && isDigit(b[endB]))
        ++endB;
    int order = 0;
    if (endA - i != endB - j) {
        order = endA - i < endB - j ? -1 : 1;
    } else {
        const int c = a.compare(i, endA - i, b, j, endB - j);
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    i = endA;
    j = endB;
    return order;
}

// Natural order ignoring ties: -1, 0 or 1.
int compareNaturally(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareDigitRuns(a, i, b, j);
            if (order != 0)
                return order;
            continue;
        }
        const unsigned char ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const unsigned char cb = static_cast<unsigned char>(lowerAscii(b[j]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Adds the folder's TIFF files, then everything below each subfolder. Only
// what lies inside the folder is listed: symbolic links are never followed,
// so a link back to an ancestor or out to another tree adds nothing, and a
// file reached through a link inside the tree is listed once, as itself.
void scanInto(const std::string& folder, FolderScan& scan)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> files, subfolders;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Hidden entries are left out, as file managers do; this also keeps
        // the run's own hidden temporary files out of a list.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = joinPath(folder, name);
        struct stat entryStatus;
        if (lstat(path.c_str(), &entryStatus) != 0)
            continue;
        if (S_ISLNK(entryStatus.st_mode)) {
            struct stat target;
            if (stat(path.c_str(), &target) != 0)
                continue;  // dangling: nothing to list
            if (S_ISDIR(target.st_mode))
                scan.skippedFolderLinks.push_back(path);
            else if (S_ISREG(target.st_mode) && isTiffName(name))
                scan.skippedFileLinks.push_back(path);
        } else if (S_ISDIR(entryStatus.st_mode)) {
            subfolders.push_back(name);
        } else if (S_ISREG(entryStatus.st_mode) && isTiffName(name)) {
            files.push_back(name);
        }
    }
    closedir(dir);

    // The listing's order is arbitrary on this platform.
    std::sort(files.begin(), files.end(), naturalLess);
    std::sort(subfolders.begin(), subfolders.end(), naturalLess);
    for (const std::string& name : files)
        scan.files.push_back(joinPath(folder, name));
    for (const std::string& name : subfolders)
        scanInto(joinPath(folder, name), scan);
}

}  // namespace

bool isTiffName(const std::string& name)
{
    return endsWithIgnoringCase(name, ".tif") || endsWithIgnoringCase(name, ".tiff");
}

bool naturalLess(const std::string& a, const std::string& b)
{
    const int order = compareNaturally(a, b);
    if (order != 0)
        return order < 0;
    return a < b;
}

FolderScan scanFolderTree(const std::string& folder)
{
    FolderScan scan;
    // The chosen folder itself may be reached through a link.
    struct stat status;
    if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        scanInto(folder, scan);
    std::sort(scan.skippedFolderLinks.begin(), scan.skippedFolderLinks.end(), naturalLess);
    std::sort(scan.skippedFileLinks.begin(), scan.skippedFileLinks.end(), naturalLess);
    return scan;
}

std::vector<std::string> scanFolder(const std::string& folder)
{
    return scanFolderTree(folder).files;
}

std::string defaultPdfName(const std::string& inputPath)
{
    const size_t slash = inputPath.find_last_of('/');
    std::string name = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    if (name.empty())
        return std::string();
    // Only the TIFF extension goes: full stops inside the name (dates,
    // versions) belong to it, so "2024.03.15 invoice.tif" and
    // "2024.03.16 invoice.tif" keep apart. A name that is nothing but the
    // extension (".tif") keeps it, so the result is never the nameless ".pdf".
    if (isTiffName(name)) {
        const size_t dot = name.rfind('.');
        if (dot > 0)
            name.erase(dot);
    }
    return name + ".pdf";
}

}  // namespace voralix
