// The caller's merge settings and the merged file's page counter.
#include "merge_private.h"

namespace tiffmerge {

merge_settings requested;
const int quality = 75;
const int jpegcolormode = JPEGCOLORMODE_RGB;
int pageNum = 0;

}  // namespace tiffmerge

void set_merge_settings(const merge_settings* settings)
{
    tiffmerge::requested = settings != nullptr ? *settings : merge_settings{};
}
