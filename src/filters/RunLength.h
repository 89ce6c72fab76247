// RunLength data (/RunLengthDecode): runs of equal bytes and literal runs, ended by 128.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// False when the data ends inside a run or decodes to more than the limits allow.
bool RunLengthDecode(std::string_view encoded, std::string& decoded);

}  // namespace tamsel
