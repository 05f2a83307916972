/*
 * Defines the probes' live-instance counters and reduces kinds and tokens to plain ints.
 */
#include "tests/foundation/script/package/probe_types.h"

int probe_token_c::live = 0;
int probe_base_c::live = 0;

int probeKindValue(probe_kind_e _kind) { return static_cast<int>(_kind); }

int probeTokenValue(const probe_token_c& _token) { return _token.value; }
