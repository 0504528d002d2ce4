#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "document.h"
#include "output.h"
#include "pdfengine.h"
#include "state.h"

namespace {

// Creates a temporary file beside the target, with the permissions a newly
// created file would get, so that the finished PDF can replace the target
// in one rename.
FILE* create_beside(const std::string& target, std::string& temporary)
{
    temporary = target + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return nullptr;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temporary.c_str());
    }
    return file;
}

}  // namespace

namespace {

// libtiff's messages about the input pass on to the process-wide handlers,
// except while the engine decodes data only to verify it: the decoder's
// reason is then kept and reported as part of the engine's own message,
// which names the page.
int input_error(TIFF*, void* user_data, const char* module, const char* format, va_list ap)
{
    auto* state = static_cast<vrx_state*>(user_data);
    if (!state->capture_input_errors)
        return 0;
    char text[512];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, ap));  // a longer reason is cut
    if (state->input_error_text.empty())
        state->input_error_text = module != nullptr && *module != 0 ? std::string(module) + ": " + text : text;
    return 1;
}

// Opens the input for reading, not mapped: a mapped input would count whole
// files as resident memory, while the engine holds one page or one tile at
// a time.
TIFF* open_input(vrx_state& state, const char* tiff_path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, input_error, &state);
    TIFF* input = TIFFOpenExt(tiff_path, "rm", options);
    TIFFOpenOptionsFree(options);
    return input;
}

vrx_state* new_state(const vrx_options* options)
{
    vrx_state* state = vrx_init();
    if (state == nullptr) {
        TIFFError("voralix", "%s", "Can't initialize context");
        return nullptr;
    }
    if (options != nullptr)
        state->options = *options;
    state->default_compression = FILTER_FLATE;
    if (state->pdf_minor_version < 2)
        state->pdf_minor_version = 2;
    return state;
}

}  // namespace

int _tiff_pdf(const char* pdf_path, const char* tiff_path)
{
    return _tiff_pdf_with(pdf_path, tiff_path, nullptr);
}

int _tiff_pdf_with(const char* pdf_path, const char* tiff_path, const vrx_options* options)
{
    vrx_state* state = new_state(options);
    if (state == nullptr)
        return 1;

    TIFF* input = open_input(*state, tiff_path);
    if (input == nullptr) {
        vrx_error(*state, "Can't open input file %s for reading", tiff_path);
        vrx_free(state);
        return 1;
    }

    std::string temporary;
    FILE* file = create_beside(pdf_path, temporary);
    if (file == nullptr) {
        vrx_error(*state, "Can't open output file %s for writing", pdf_path);
        TIFFClose(input);
        vrx_free(state);
        return 1;
    }

    bool ok;
    {
        vrx_output out(file);
        TIFF* output = out.open_handle(pdf_path);
        if (output == nullptr) {
            vrx_error(*state, "Can't open output file %s for writing", pdf_path);
        } else {
            vrx_write_pdf(*state, input, output);
            if (state->error_flag == 0 && out.failed())
                vrx_error(*state, "Error writing to output PDF %s", pdf_path);
        }
        if (!out.finish() && state->error_flag == 0)
            vrx_error(*state, "Error writing to output PDF %s", pdf_path);
        ok = state->error_flag == 0;
    }
    if (ok && std::rename(temporary.c_str(), pdf_path) != 0) {
        vrx_error(*state, "Can't open output file %s for writing", pdf_path);
        ok = false;
    }
    const bool stopped = state->stopped;
    if (!ok) {
        // A stop asked for by the caller is no error of the conversion.
        // The merged input of a caller that names page origins is its own
        // temporary file, whose name means nothing to a person.
        if (stopped)
            ;
        else if (state->options.page_origin != nullptr)
            vrx_error(*state, "An error occurred in converting to PDF %s", pdf_path);
        else
            vrx_error(*state, "An error occurred in converting TIFF %s to PDF %s", TIFFFileName(input), pdf_path);
        if (std::remove(temporary.c_str()) != 0)
            vrx_warning("Can't remove temporary file %s", temporary.c_str());
    }
    TIFFClose(input);
    vrx_free(state);
    return ok ? 0 : stopped ? 2 : 1;
}

int vrx_check_tiff(const char* tiff_path, const vrx_options* options)
{
    vrx_state* state = new_state(options);
    if (state == nullptr)
        return 1;
    TIFF* input = open_input(*state, tiff_path);
    if (input == nullptr) {
        vrx_error(*state, "Can't open input file %s for reading", tiff_path);
        vrx_free(state);
        return 1;
    }
    vrx_check_pages(*state, input);
    const int result = state->error_flag == 0 ? 0 : state->stopped ? 2 : 1;
    TIFFClose(input);
    vrx_free(state);
    return result;
}
