// Exceptions of the platform layer: every error is an exception that carries a UTF-8 message.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/Message.h"

namespace tamsel {

// The base of every error that Tamsel raises. `Message()` is what the user is told, by id, for
// the front ends to render; `what()` is its English text.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& text);
    explicit Exception(TMessage message);
    explicit Exception(TMessageId id) : Exception(TMessage{id, {}, 0}) {}
    const TMessage& Message() const { return message_; }

  private:
    TMessage message_;
};

class EStreamError : public Exception {
  public:
    // `errorNumber` is the system's errno for the failure, 0 when the system gave none.
    explicit EStreamError(const std::string& message, int errorNumber = 0)
        : Exception(message), errorNumber_(errorNumber) {}
    // The number is the message's own when it names one.
    explicit EStreamError(const TMessage& message)
        : Exception(message), errorNumber_(message.ErrorNumber) {}
    EStreamError(TMessageId id, int errorNumber)
        : Exception(TMessage{id, {}, errorNumber}), errorNumber_(errorNumber) {}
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

// "message: strerror(errno)" for the current errno, for errors outside the catalogue.
std::string SystemErrorText(const std::string& message);

// Raises `Error` with the message `id` about `path`, its cause the current errno.
template <typename Error>
[[noreturn]] void ThrowSystemError(TMessageId id, const std::string& path) {
    throw Error(TMessage{id, {path}, errno});
}

}  // namespace tamsel
