// Entry point of the program voralix.
#include "PRISMELApp.h"

wxIMPLEMENT_APP(PRISMELDlgApp);
