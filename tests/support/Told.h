// What the window tells the user about an error: a core's error by its message rendered in
// Japanese, any other by its text. Tests compare with the window's texts through it.
#pragma once

#include <exception>
#include <string>

#include "platform/MessageTexts.h"

namespace tamsel::test {

inline std::string Told(const std::exception& error) {
    return JapaneseText(error);
}

inline std::string Japanese(TMessageId id) {
    return RenderJapanese(TMessage{id, {}, 0});
}

}  // namespace tamsel::test
