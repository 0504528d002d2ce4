// How many cores this process may use: the engine's rule, which the dialog's
// conversions follow too.
#pragma once

namespace voralixcli {

unsigned availableCores();

}  // namespace voralixcli
