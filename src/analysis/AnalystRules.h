// What the cross-reference readers share, whether they read a table or a stream: the limit on
// object numbers and the messages of a section that cannot be read.
#pragma once

#include <cstdint>

namespace tamsel::analysis {

// The PDF format's limit on indirect objects (8,388,607) plus object 0. Object numbers beyond
// it are refused, so that a lone high number cannot make the tables huge.
inline constexpr int64_t kMaxObjectCount = 8388608;

inline constexpr const char* kMsgBadXRefOffset = "相互参照テーブルの位置が不正です。";
inline constexpr const char* kMsgBadRoot = "RootIDの取得に失敗しました。";
inline constexpr const char* kMsgBadPrev = "PrevIDの取得に失敗しました。";
inline constexpr const char* kMsgBadInfo = "InfoIDの取得に失敗しました。";

}  // namespace tamsel::analysis
