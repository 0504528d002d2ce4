// voralix-convert: converts TIFF files into one PDF from the command line.
//   voralix-convert -o OUT.pdf IN1.tif [IN2.tif ...]
// The inputs are merged in order into the temporary TIFF "OUT.pdf_", which is
// converted into OUT.pdf and then removed.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "pdfengine.h"
#include "tiffmerge.h"

namespace {

// Messages go to stderr; a failing write there has nowhere else to be
// reported, so its result is dropped on purpose.
void print_error(const char* module, const char* fmt, va_list ap)
{
    if (module != nullptr)
        static_cast<void>(std::fprintf(stderr, "%s: ", module));
    static_cast<void>(std::vfprintf(stderr, fmt, ap));
    static_cast<void>(std::fputc('\n', stderr));
}

void ignore_warning(const char*, const char*, va_list) {}

int usage()
{
    static_cast<void>(std::fprintf(stderr, "usage: voralix-convert -o OUT.pdf IN1.tif [IN2.tif ...]\n"));
    return 1;
}

// Merges every input into the temporary file; names each input that cannot
// be merged. True when all of them were merged completely.
bool merge_inputs(const std::string& temporary, const std::vector<std::string>& inputs)
{
    if (open_tiff(temporary.c_str()) != 0) {
        static_cast<void>(std::fprintf(stderr, "voralix-convert: cannot create the temporary file %s\n", temporary.c_str()));
        return false;
    }
    bool all = true;
    for (const std::string& input : inputs) {
        const int result = add_tiff(input.c_str());
        if (result == -3)
            static_cast<void>(std::fprintf(stderr, "voralix-convert: cannot open %s as a TIFF file\n", input.c_str()));
        else if (result != 0)
            static_cast<void>(std::fprintf(stderr, "voralix-convert: %s: a page could not be merged\n", input.c_str()));
        all = all && result == 0;
    }
    close_tiff();
    return all;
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
    if (output.empty() || inputs.empty())
        return usage();

    TIFFSetErrorHandler(print_error);
    TIFFSetWarningHandler(ignore_warning);

    // Every input is tried so that each one that fails is named; a PDF that
    // lacks some of the pages is not written.
    const std::string temporary = output + "_";
    const bool merged = merge_inputs(temporary, inputs);
    int status = 1;
    if (!merged)
        static_cast<void>(std::fprintf(stderr, "voralix-convert: %s not written\n", output.c_str()));
    else if (_tiff_pdf(output.c_str(), temporary.c_str()) != 0)
        static_cast<void>(std::fprintf(stderr, "voralix-convert: cannot convert into %s\n", output.c_str()));
    else
        status = 0;
    // The result follows the conversion; a temporary file that was never
    // created cannot be removed either.
    static_cast<void>(std::remove(temporary.c_str()));
    return status;
}
