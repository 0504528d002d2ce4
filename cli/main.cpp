// voralix-convert: converts TIFF files into one PDF from the command line.
//   voralix-convert -o OUT.pdf IN.tif
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "pdfengine.h"

namespace {

void print_error(const char* module, const char* fmt, va_list ap)
{
    if (module != nullptr)
        std::fprintf(stderr, "%s: ", module);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
}

void ignore_warning(const char*, const char*, va_list) {}

int usage()
{
    std::fprintf(stderr, "usage: voralix-convert -o OUT.pdf IN.tif\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc)
                return usage();
            output = argv[++i];
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    if (output.empty() || inputs.size() != 1)
        return usage();

    TIFFSetErrorHandler(print_error);
    TIFFSetWarningHandler(ignore_warning);
    return _tiff_pdf(output.c_str(), inputs.front().c_str()) == 0 ? 0 : 1;
}
