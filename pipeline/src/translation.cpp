#include "voralix_translation.h"

#include <climits>
#include <cstring>
#include <vector>

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voralix {

const char* const textDomain = "voralix";

namespace {

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string programFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::string();
    const std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string bindCatalog(const std::string& folder)
{
    // Installed, the catalogs lie at the same place relative to the
    // programs' folder whatever the prefix; a program of the build tree has
    // no share/locale beside it and uses the catalogs built there.
    std::string catalogs = folder + "/" VORALIX_LOCALEDIR_FROM_BINDIR;
    if (folder.empty() || !isFolder(catalogs))
        catalogs = VORALIX_BUILD_LOCALEDIR;
    ::bindtextdomain(textDomain, catalogs.c_str());
    return catalogs;
}

std::string catalogLanguage()
{
    // The empty text's translation is the catalog's header, which names its
    // language; without a catalog it stays empty.
    const char* header = ::dgettext(textDomain, "");
    if (header == nullptr || *header == '\0')
        return std::string();
    const char* field = std::strstr(header, "Language: ");
    if (field == nullptr)
        return std::string();
    field += std::strlen("Language: ");
    return std::string(field, std::strcspn(field, "\n"));
}

std::string tr(const char* text) { return ::dgettext(textDomain, text); }

std::string trn(const char* singular, const char* plural, unsigned long count)
{
    return ::dngettext(textDomain, singular, plural, count);
}

std::string fill(const std::string& pattern, std::initializer_list<std::string> values)
{
    const std::vector<std::string> given(values);
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // "{n}" with n from 1 to the number of values; anything else is text.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
            if (n < given.size()) {
                out += given[n];
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace voralix
