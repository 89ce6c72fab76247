/*
 * Plain-text exceptions are wrapped as Text messages, and what() holds each message's English
 * rendering.
 */
#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/MessageTexts.h"

namespace tamsel {

Exception::Exception(const std::string& text) : Exception(TMessage{TMessageId::Text, {text}, 0}) {}

Exception::Exception(TMessage message)
    : std::runtime_error(RenderEnglish(message)), message_(std::move(message)) {}

std::string SystemErrorText(const std::string& message) {
    // errno is read when the function is called, so it must be called before anything else that
    // can change errno.
    return message + ": " + std::strerror(errno);
}

}  // namespace tamsel
