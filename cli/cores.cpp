/*
 * Asks the engine on every call; nothing is cached here.
 */
#include "cores.h"

#include "pdfengine.h"

namespace voralixcli {

unsigned availableCores()
{
    return vrx_available_cores();
}

}  // namespace voralixcli
