#include "state.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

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

void report(bool error, const char* format, va_list ap, vrx_state* state = nullptr, int kind = 0,
            int error_number = 0)
{
    // The message is formatted here and handed on as an argument, so no
    // outside text (a file name, a tag) ever reaches libtiff as a format.
    char text[1024];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, ap));  // a longer message is cut
    if (error)
        TIFFError("voralix", "%s", text);
    else
        TIFFWarning("voralix", "%s", text);
    if (state == nullptr || kind == 0 || state->options.on_problem == nullptr)
        return;
    vrx_problem problem{};
    problem.kind = kind;
    problem.directory = kind == VRX_PROBLEM_PAGE || kind == VRX_PROBLEM_MEMORY || kind == VRX_PROBLEM_DAMAGED
                            ? state->named_directory
                            : -1;
    problem.error_number = error_number;
    problem.detail = text;
    std::lock_guard<std::mutex> lock(problem_mutex);
    state->options.on_problem(state->options.context, &problem);
}

}  // namespace

void vrx_error(vrx_state& state, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(true, format, ap, &state, state.named_directory >= 0 ? VRX_PROBLEM_PAGE : VRX_PROBLEM_INPUT);
    va_end(ap);
    state.error_flag = 1;
}

void vrx_fail(vrx_state& state, int kind, int error_number, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(true, format, ap, &state, kind, error_number);
    va_end(ap);
    state.error_flag = 1;
}

void vrx_warning(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    report(false, format, ap);
    va_end(ap);
}
