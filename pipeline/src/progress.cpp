// A run without a progress display reports to nobody and never stops.
#include "voralix_pipeline.h"

namespace voralix {

bool Progress::merging(std::size_t, std::size_t, const std::string&)
{
    return true;
}

bool Progress::writing(unsigned, unsigned)
{
    return true;
}

bool Progress::recognising(unsigned, unsigned)
{
    return true;
}

}  // namespace voralix
