#pragma once

namespace voralix {

// The environment's SOURCE_DATE_EPOCH: false when it is unset or not a
// number of seconds since 1970 (such a value is ignored, as reproducible
// builds' tools do).
bool sourceDateEpoch(long long* seconds);

}  // namespace voralix
