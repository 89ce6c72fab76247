// What the cross-reference readers share, whether they read a table or a stream: the limit on
// object numbers and the messages of a section that cannot be read.
#pragma once

#include <cstdint>

#include "platform/Message.h"

namespace tamsel::analysis {

// The PDF format's limit on indirect objects (8,388,607) plus object 0. Object numbers beyond
// it are refused, so that a lone high number cannot make the tables huge.
inline constexpr int64_t kMaxObjectCount = 8388608;

inline constexpr TMessageId kMsgBadXRefOffset = TMessageId::BadXRefOffset;
inline constexpr TMessageId kMsgBadRoot = TMessageId::BadRoot;
inline constexpr TMessageId kMsgBadPrev = TMessageId::BadPrev;
inline constexpr TMessageId kMsgBadInfo = TMessageId::BadInfo;

}  // namespace tamsel::analysis
