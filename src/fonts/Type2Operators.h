// The Type 2 charstring operators that the writer and the subroutine walker name; escaped
// ones follow kEscape in the charstring.
#pragma once

#include <cstdint>

namespace tamsel {

enum TType2Operator : uint8_t {
    kHstem = 1,
    kVstem = 3,
    kVmoveto = 4,
    kRlineto = 5,
    kHlineto = 6,
    kVlineto = 7,
    kRrcurveto = 8,
    kCallsubr = 10,
    kReturn = 11,
    kEscape = 12,
    kEndchar = 14,
    kHstemhm = 18,
    kHintmask = 19,
    kCntrmask = 20,
    kRmoveto = 21,
    kHmoveto = 22,
    kVstemhm = 23,
    kShortint = 28,
    kCallgsubr = 29,
    kVhcurveto = 30,
    kHvcurveto = 31,
    kFlex = 35,  // escaped
};

}  // namespace tamsel
