// The command line's language: gettext's catalogue "tamsel" in the language the locale names
// (Japanese under ja*), English otherwise. The English texts are the catalogue's keys.
#pragma once

#include <string>
#include <vector>

#include "platform/Message.h"

namespace tamsel::cli {

// Chooses the language from the environment and finds the catalogues: beside the program in a
// build tree (its folder holds locale/), under the installed locale folder otherwise. Only the
// messages' category follows the locale: numbers are read and written the same everywhere.
void SetUpTranslation();

// `english` in the run's language.
const char* Tr(const char* english);

// `english` in the run's language with {1}, {2}, … replaced by `values`.
std::string Tr(const char* english, const std::vector<std::string>& values);

// The system's text for error number `number` in the run's language.
std::string Cause(int number);

// A message of the core in the run's language.
std::string Render(const TMessage& message);

// What the user is told about an error: a core's error by its message, any other by its text.
std::string Describe(const std::exception& error);

}  // namespace tamsel::cli
