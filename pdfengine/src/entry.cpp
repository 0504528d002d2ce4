#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int _tiff_pdf(const char* pdf_path, const char* tiff_path)
{
    vrx_state* state = vrx_init();
    if (state == nullptr) {
        TIFFError("voralix", "%s", "Can't initialize context");
        return 1;
    }
    state->default_compression = FILTER_FLATE;
    if (state->pdf_minor_version < 2)
        state->pdf_minor_version = 2;

    // Read, not mapped: a mapped input would count whole files as resident
    // memory, while the engine holds one page or one tile at a time.
    TIFF* input = TIFFOpen(tiff_path, "rm");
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
    if (!ok) {
        vrx_error(*state, "An error occurred in converting TIFF %s to PDF %s", TIFFFileName(input), pdf_path);
        if (std::remove(temporary.c_str()) != 0)
            vrx_warning("Can't remove temporary file %s", temporary.c_str());
    }
    TIFFClose(input);
    vrx_free(state);
    return ok ? 0 : 1;
}
