// The catalogue of what the core tells the user: for each message id its English text, which is
// also the command line's gettext key, and its Japanese text, which the window shows. Values
// stand in a text as {1}, {2}, …; {cause} is the text of the message's system error number.
#pragma once

#include <string>

#include "platform/Message.h"

namespace tamsel {

struct TMessageText {
    const char* English;
    const char* Japanese;
};

// The texts of `id`; for TMessageId::Text both are "{1}".
const TMessageText& MessageText(TMessageId id);

// `format` with the message's values put in; `cause` stands for {cause}.
std::string FillMessage(const std::string& format, const TMessage& message,
                        const std::string& cause);

// The message as the window shows it.
std::string RenderJapanese(const TMessage& message);

// The message in English, for what() and for a program that cannot translate.
std::string RenderEnglish(const TMessage& message);

}  // namespace tamsel
