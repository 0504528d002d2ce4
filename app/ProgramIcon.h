// The program's own icon (data/voralix.svg, built into the program) at the
// sizes a window manager asks for.
#pragma once

#include <wx/iconbndl.h>

wxIconBundle programIcons();
