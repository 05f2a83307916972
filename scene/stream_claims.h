#pragma once
// Ownership of objects read from an object stream that carry no attached flag of their own (an
// emitter's particle model, a flare's secondaries group). A stream may reference one object from
// two places; the second holder must then refuse it, or the object would be deleted twice.

extern const char* const streamClaimError;  // "Object held twice in object stream"

// Records that a holder owns the object; false when one does already. Null is always accepted.
bool claimStreamObject(const void* _object);
// Forgets the claim (before the holder deletes or lets go of the object); true when there was one.
bool releaseStreamObject(const void* _object);
