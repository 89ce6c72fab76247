#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace tamsel {

std::string SystemErrorText(const std::string& message) {
    return message + ": " + std::strerror(errno);
}

}  // namespace tamsel
