// Exceptions of the platform layer: every error is an exception that carries a UTF-8 message.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tamsel {

// The base of every error that Tamsel raises; `what()` is the message shown to the user.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EStreamError : public Exception {
  public:
    // `errorNumber` is the system's errno for the failure, 0 when the system gave none.
    explicit EStreamError(const std::string& message, int errorNumber = 0)
        : Exception(message), errorNumber_(errorNumber) {}
    int ErrorNumber() const { return errorNumber_; }

  private:
    int errorNumber_;
};
// A read that could not deliver every byte asked for.
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
// A file that could not be opened.
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
// A file that could not be created.
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
// A text that is not the number it should be.
class EConvertError : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};
class EOutOfMemory : public Exception {
    using Exception::Exception;
};

// "message: strerror(errno)" for the current errno.
std::string SystemErrorText(const std::string& message);

// Raises `Error` with SystemErrorText(message) and the current errno.
template <typename Error>
[[noreturn]] void ThrowSystemError(const std::string& message) {
    const int errorNumber = errno;
    throw Error(SystemErrorText(message), errorNumber);
}

}  // namespace tamsel
