#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "document.h"
#include "entry.h"
#include "output.h"
#include "palette_gray.h"
#include "pdfengine.h"
#include "state.h"
#include "verify.h"
#include "input_handles.h"
#include "verify_ahead.h"
#include "workers.h"

namespace {

// Creates a temporary file beside the target, exclusively, so that the
// finished PDF can replace the target in one rename. It is created with
// mode 0666 and the system applies the process's umask (and a folder's
// default ACL) as to any new file; the umask is never read by changing it,
// which would affect files other threads create meanwhile.
FILE* create_beside(const std::string& target, std::string& temporary)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".";
        for (int k = 0; k < 6; ++k)
            temporary += letters[random() % (sizeof letters - 1)];
        fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return nullptr;
    }
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int cause = errno;  // the reason the caller reports
        close(fd);
        unlink(temporary.c_str());
        errno = cause;
    }
    return file;
}

}  // namespace

namespace {

// Opens the input for reading, not mapped: a mapped input would count whole
// files as resident memory, while the engine holds one page or one tile at
// a time.
TIFF* open_input(vrx_state& state, const char* tiff_path)
{
    vrx_read_palettes_without_map_as_gray();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, vrx_input_error, &state);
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
    if (state->options.dpi > 0)
        state->default_x_resolution = state->default_y_resolution = static_cast<float>(state->options.dpi);
    state->default_compression = FILTER_FLATE;
    if (state->pdf_minor_version < 2)
        state->pdf_minor_version = 2;
    return state;
}

// Checks every page of the conversion's input on a state of its own and
// marks in `state` what the conversion leaves out: the pages the check
// refused and the directories the caller's leave_out names. 0 to go on; 1
// when the input cannot be checked or no page is left (no PDF is written),
// 2 when the caller stopped it.
int leave_out_refused_pages(vrx_state& state)
{
    vrx_state* check = new_state(&state.options);
    if (check == nullptr)
        return 1;
    TIFF* input = open_input(*check, state.input_path.c_str());
    if (input == nullptr) {
        vrx_error(*check, "Can't open input file %s for reading", state.input_path.c_str());
        vrx_free(check);
        return 1;
    }
    check->input_path = state.input_path;
    std::vector<uint32_t> refused;
    {
        vrx_workers workers(check->options.threads);
        std::unique_ptr<vrx_verifier> verifier;
        if (workers.threads() > 1) {
            verifier.reset(new vrx_verifier(workers, check->input_path, *check, true));
            check->verifier = verifier.get();
        }
        vrx_check_pages_going_on(*check, input, refused);
        check->verifier = nullptr;
    }
    const uint32_t directories = static_cast<uint32_t>(check->directory_offsets.size());
    const bool stopped = check->stopped;
    const bool failed = check->error_flag != 0;
    std::vector<uint32_t> pages;
    for (uint32_t k = 0; k < check->page_count; ++k)
        pages.push_back(check->page_list[k].directory);
    TIFFClose(input);
    vrx_free(check);
    if (stopped) {
        state.stopped = true;
        return 2;
    }
    if (failed)
        return 1;

    const vrx_options& o = state.options;
    state.left_out.assign(directories, false);
    for (uint32_t directory : refused) {
        state.left_out[directory] = true;
        if (o.on_refused != nullptr)
            o.on_refused(o.context, directory);
    }
    for (uint32_t directory = 0; o.leave_out != nullptr && directory < directories; ++directory) {
        if (!state.left_out[directory] && o.leave_out(o.context, directory) != 0)
            state.left_out[directory] = true;
    }
    state.pages_checked = true;
    // An input without pages goes on to be reported as such; one whose
    // pages are all left out gives no PDF, the refusals told already.
    bool kept = pages.empty();
    for (uint32_t directory : pages)
        kept = kept || !state.left_out[directory];
    return kept ? 0 : 1;
}

}  // namespace

int _tiff_pdf(const char* pdf_path, const char* tiff_path)
{
    return _tiff_pdf_with(pdf_path, tiff_path, nullptr);
}

int _tiff_pdf_with(const char* pdf_path, const char* tiff_path, const vrx_options* options)
{
    const bool upright = options != nullptr && options->ocr_rotate != 0;
    return vrx_convert(pdf_path, tiff_path, options,
                       upright ? vrx_tesseract_upright_recogniser : vrx_tesseract_recogniser);
}

int vrx_convert(const char* pdf_path, const char* tiff_path, const vrx_options* options,
                vrx_recogniser_factory recogniser)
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
    state->input_path = tiff_path;
    if (state->options.leave_out_refused != 0) {
        const int checked = leave_out_refused_pages(*state);
        if (checked != 0) {
            if (checked == 1)
                vrx_fail(*state, 0, 0, "An error occurred in converting to PDF %s", pdf_path);
            TIFFClose(input);
            vrx_free(state);
            return checked;
        }
    }

    std::string temporary;
    FILE* file = create_beside(pdf_path, temporary);
    if (file == nullptr) {
        vrx_fail(*state, VRX_PROBLEM_OUTPUT, errno, "Can't open output file %s for writing", pdf_path);
        TIFFClose(input);
        vrx_free(state);
        return 1;
    }

    bool ok;
    {
        // One thread is the single-thread path: no pool at all.
        vrx_workers workers(state->options.threads);
        std::unique_ptr<vrx_input_handles> handles;
        std::unique_ptr<vrx_verifier> verifier;
        if (workers.threads() > 1) {
            state->workers = &workers;
            handles.reset(new vrx_input_handles(state->input_path, workers.threads(), state->directory_offsets));
            state->input_handles = handles.get();
            if (!state->pages_checked) {
                verifier.reset(new vrx_verifier(workers, state->input_path, *state, false));
                state->verifier = verifier.get();
            }
        }
        vrx_output out(file);
        TIFF* output = out.open_handle(pdf_path);
        if (output == nullptr) {
            vrx_fail(*state, VRX_PROBLEM_MEMORY, 0, "Can't open output file %s for writing", pdf_path);
        } else {
            vrx_write_pdf(*state, input, output, recogniser);
            if (state->error_flag == 0 && out.failed())
                vrx_fail(*state, VRX_PROBLEM_OUTPUT, out.error_number(), "Error writing to output PDF %s", pdf_path);
        }
        if (!out.finish() && state->error_flag == 0)
            vrx_fail(*state, VRX_PROBLEM_OUTPUT, out.error_number(), "Error writing to output PDF %s", pdf_path);
        ok = state->error_flag == 0;
        state->workers = nullptr;
        state->verifier = nullptr;
        state->input_handles = nullptr;
    }
    if (ok && std::rename(temporary.c_str(), pdf_path) != 0) {
        vrx_fail(*state, VRX_PROBLEM_OUTPUT, errno, "Can't open output file %s for writing", pdf_path);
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
            vrx_fail(*state, 0, 0, "An error occurred in converting to PDF %s", pdf_path);
        else
            vrx_fail(*state, 0, 0, "An error occurred in converting TIFF %s to PDF %s", TIFFFileName(input), pdf_path);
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
    state->input_path = tiff_path;
    {
        // Checking decodes ahead of the pages on the workers; nothing else
        // runs on them.
        vrx_workers workers(state->options.threads);
        std::unique_ptr<vrx_verifier> verifier;
        if (workers.threads() > 1) {
            verifier.reset(new vrx_verifier(workers, state->input_path, *state, true));
            state->verifier = verifier.get();
        }
        vrx_check_pages(*state, input);
        state->verifier = nullptr;
    }
    const int result = state->error_flag == 0 ? 0 : state->stopped ? 2 : 1;
    TIFFClose(input);
    vrx_free(state);
    return result;
}
