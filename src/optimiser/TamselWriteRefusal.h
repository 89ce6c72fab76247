// Why an output cannot be written, as the user reads it: one Japanese message per cause, the
// same in the window and on the command line, whether CheckWritable foresees the cause or the
// file system reports it while the run writes.
#pragma once

#include <exception>

namespace tamsel {

inline constexpr const char* kMsgInUse = "このファイルは使用中です。別名で保存してください。";
inline constexpr const char* kMsgReadOnly =
    "このファイルは読み込み専用です。別名で保存してください。";
inline constexpr const char* kMsgFolderMissing =
    "保存先のフォルダーがありません。別の場所に保存してください。";
inline constexpr const char* kMsgNoPermission =
    "保存先に書き込む権限がありません。別の場所に保存してください。";
inline constexpr const char* kMsgDiskFull =
    "保存先の空き容量が足りません。空きを作るか、別の場所に保存してください。";
inline constexpr const char* kMsgNotAFile =
    "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してください。";
inline constexpr const char* kMsgCannotWrite =
    "このファイルを書き込めません。別の場所に保存してください。";

// The message for a system error number met while creating, writing or renaming the output;
// kMsgCannotWrite for a number that names no cause of its own.
const char* WriteRefusalMessage(int errorNumber);

// `error` as the user should read it: a stream error with a system error number becomes an
// EFCreateError with that number's message; anything else comes back unchanged.
std::exception_ptr AsWriteRefusal(const std::exception_ptr& error);

}  // namespace tamsel
