/*
 * Creates and frees the state of a conversion and sends its problems out. The failure functions
 * format their text, pass it to `report` and then set `error_flag`; they return normally, so the
 * caller has to stop by itself. `report` goes to libtiff's handlers first and then to the caller's
 * `on_problem`, if there is one. `vrx_name_directory` should run before a page's problems are
 * reported, as they take the page's name and number from the state.
 */
#include "state.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

// Null when the memory cannot be had. The caller owns the result and gives it back through
// `vrx_free`.
vrx_state* vrx_init()
{
    auto* state = new (std::nothrow) vrx_state();
    if (state == nullptr)
        TIFFError("voralix", "Can't allocate %u bytes of memory for vrx_init",
                  static_cast<unsigned>(sizeof(vrx_state)));
    return state;
}

void vrx_free(vrx_state* state)
{
    delete state;
}

void vrx_name_directory(vrx_state& state, TIFF* input, uint32_t directory)
{
    const char* file = nullptr;
    unsigned page = 0;
    const vrx_options& o = state.options;
    // File and page are replaced together, so a half-filled answer from the callback is not mixed
    // with libtiff's name. Directories count from 0 and pages from 1: directory 0 becomes "page
    // 1".
    if (o.page_origin == nullptr || o.page_origin(o.context, directory, &file, &page) == 0 || file == nullptr) {
        file = TIFFFileName(input);
        page = directory + 1u;
    }
    state.page_name = std::string(file) + ", page " + std::to_string(page);
    state.named_directory = directory;
}

namespace {

// Problems of one conversion reach its caller one at a time.
std::mutex problem_mutex;

// What on_problem hears beside the message.
struct problem_words {
    // Empty strings by default, so `on_problem` is not handed null pointers.
    const char* reason = "";
    const char* library_text = "";
};

bool names_a_page(int kind)
{
    return kind == VRX_PROBLEM_PAGE || kind == VRX_PROBLEM_MEMORY || kind == VRX_PROBLEM_DAMAGED ||
           kind == VRX_PROBLEM_UNSUPPORTED || kind == VRX_PROBLEM_DIRECTORY;
}

std::string formatted(const char* format, va_list ap)
{
    char text[1024];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, ap));  // a longer text is cut
    return text;
}

// The message is formatted before it reaches libtiff and handed on as an
// argument, so no outside text (a file name, a tag) is ever a format.
void report(bool error, const std::string& text, vrx_state* state = nullptr, int kind = 0, int error_number = 0,
            const problem_words& words = problem_words())
{
    if (error)
        TIFFError("voralix", "%s", text.c_str());
    else
        TIFFWarning("voralix", "%s", text.c_str());
    if (state == nullptr || kind == 0 || state->options.on_problem == nullptr)
        return;
    vrx_problem problem{};
    problem.kind = kind;
    // Kinds that concern no page carry -1 instead of a directory.
    problem.directory = names_a_page(kind) ? state->named_directory : -1;
    problem.error_number = error_number;
    // These pointers refer to strings that live only until the call returns, so `on_problem` must
    // copy what it wants to keep.
    problem.detail = text.c_str();
    problem.reason = words.reason;
    problem.library_text = words.library_text;
    // The mutex is not recursive: `on_problem` must not cause another problem to be reported to a
    // callback from the same thread.
    std::lock_guard<std::mutex> lock(problem_mutex);
    state->options.on_problem(state->options.context, &problem);
}

}  // namespace

void vrx_error(vrx_state& state, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    // Before any directory has been named, the problem is put down to the input as a whole.
    report(true, text, &state, state.named_directory >= 0 ? VRX_PROBLEM_PAGE : VRX_PROBLEM_INPUT);
    state.error_flag = 1;
}

void vrx_fail(vrx_state& state, int kind, int error_number, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    report(true, text, &state, kind, error_number);
    state.error_flag = 1;
}

void vrx_fail_because(vrx_state& state, int kind, const std::string& reason, const std::string& library_text,
                      const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    problem_words words;
    words.reason = reason.c_str();
    words.library_text = library_text.c_str();
    report(true, text, &state, kind, 0, words);
    state.error_flag = 1;
}

// `format` gives only the reason. With an empty subject and the joint " with ", the message reads
// "No support for scan.tif, page 2 with an inconsistent tile layout", while `on_problem` also gets
// the reason alone.
void vrx_unsupported(vrx_state& state, const char* subject, const char* joint, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string reason = formatted(format, ap);
    va_end(ap);
    problem_words words;
    words.reason = reason.c_str();
    report(true, std::string("No support for ") + subject + state.page_name + joint + reason, &state,
           VRX_PROBLEM_UNSUPPORTED, 0, words);
    state.error_flag = 1;
}

// Takes no state, so a warning reaches libtiff's handler only and leaves every `error_flag` as it
// was.
void vrx_warning(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    report(false, text);
}
