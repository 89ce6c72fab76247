// MemCheck: counts the heap blocks that the program's own code has allocated and not released,
// and warns on standard error at the very end of the process when some are left.
//
// Linking the library is all it takes: it replaces every form of the global operator new and
// operator delete. Nothing in the program calls into it; the functions below serve its tests.
#pragma once

#include <cstdint>
#include <string>

namespace tamsel {

// Blocks allocated by the program's own code and not yet released.
int32_t BlockCount();

// The decimal text of n, with "-" in front when negative and the empty text for 0. Built digit
// by digit so that the exit check needs no formatting service of the run-time.
std::string CountToText(int32_t n);

// The warning for `count` unreleased blocks: the title, ": ", the count and the message.
std::string LeakWarningText(int32_t count);

}  // namespace tamsel
