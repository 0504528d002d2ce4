// The merge's settings changed a member at a time, as a caller of the merge
// sets them (set_merge_settings), for tests and benchmarks.
#pragma once

#include <functional>

#include "tiffmerge.h"

namespace vrxtest {

// The settings last given to the merge through these helpers.
inline merge_settings& current_merge_settings()
{
    static merge_settings settings;
    return settings;
}

inline void change_merge_settings(const std::function<void(merge_settings&)>& edit)
{
    edit(current_merge_settings());
    set_merge_settings(&current_merge_settings());
}

// Every directory decoded and written again, or stored data copied where
// it can be (the default).
inline void decode_every_directory(bool on)
{
    change_merge_settings([on](merge_settings& s) { s.decode = on; });
}

// Back to the defaults: every directory keeps its own.
inline void reset_merge_settings()
{
    current_merge_settings() = merge_settings{};
    set_merge_settings(nullptr);
}

}  // namespace vrxtest
