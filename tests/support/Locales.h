// The locales in which tests run tamsel-cli: Japanese, in which it speaks as the window does,
// and C, in which it speaks English.
#pragma once

#include <locale.h>

#include "support/ChildProcess.h"

namespace tamsel::test {

inline constexpr const char* kJapaneseLocale = "ja_JP.UTF-8";

// Whether the system has `name` (scripts/deps makes the Japanese one).
inline bool LocaleExists(const char* name) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr) return false;
    ::freelocale(locale);
    return true;
}

// A child's options with every category of the locale set to `name`.
inline ChildOptions InLocale(const char* name, ChildOptions options = {}) {
    options.environment.emplace_back("LC_ALL", name);
    return options;
}

}  // namespace tamsel::test
