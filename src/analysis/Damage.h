// Damage to a file's structure: what a repair by scanning the file may get past.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exceptions.h"

namespace tamsel {

// A file whose cross-reference data cannot be used, or whose objects are not where it says:
// refused unless the run asked for a repair. The front ends suggest one.
class EDamagedFile : public Exception {
    using Exception::Exception;
};

// The message for an object that is not where the cross-reference data says.
TMessage BrokenEntryMessage(int32_t objectNumber);

}  // namespace tamsel
