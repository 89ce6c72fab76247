// What a font conversion throws when the program is not one it understands: the caller keeps
// the font as it came.
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace tamsel {

class EFontNotConverted : public Exception {
  public:
    explicit EFontNotConverted(const std::string& reason)
        : Exception("font kept as it is: " + reason) {}
};

}  // namespace tamsel
