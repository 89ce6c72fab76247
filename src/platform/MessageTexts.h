// The catalogue of what the core tells the user: for each message id its English text, which is
// also the command line's gettext key, and its Japanese text, which the window shows. Values
// stand in a text as {1}, {2}, …; {cause} is the text of the message's system error number;
// {reason} is the message that WithReason put in.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/Message.h"

namespace tamsel {

struct TMessageText {
    const char* English;
    const char* Japanese;
};

// The texts of `id`; for TMessageId::Text both are "{1}".
const TMessageText& MessageText(TMessageId id);

inline constexpr std::string_view kReason = "{reason}";

// True when `format` has a place for a reason.
bool HasReason(const std::string& format);

// `format` with the message's values put in; `cause` stands for {cause}, `reason` for {reason}.
std::string FillMessage(const std::string& format, const TMessage& message,
                        const std::string& cause, const std::string& reason = {});

// The message as the window shows it.
std::string RenderJapanese(const TMessage& message);

// The message in English, for what() and for a program that cannot translate.
std::string RenderEnglish(const TMessage& message);

// What the window says of an error: a core's error by its message in Japanese, any other by its
// text.
std::string JapaneseText(const std::exception& error);

}  // namespace tamsel
