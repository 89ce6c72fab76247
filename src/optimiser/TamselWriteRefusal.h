// Why an output cannot be written, as the user reads it: one message per cause, the
// same in the window and on the command line, whether CheckWritable foresees the cause or the
// file system reports it while the run writes.
#pragma once

#include <exception>

#include "platform/Message.h"

namespace tamsel {

inline constexpr TMessageId kMsgInUse = TMessageId::InUse;
inline constexpr TMessageId kMsgOverwritesInput = TMessageId::OverwritesInput;
inline constexpr TMessageId kMsgReadOnly = TMessageId::ReadOnly;
inline constexpr TMessageId kMsgFolderMissing = TMessageId::FolderMissing;
inline constexpr TMessageId kMsgNoPermission = TMessageId::NoPermission;
inline constexpr TMessageId kMsgDiskFull = TMessageId::DiskFull;
inline constexpr TMessageId kMsgNotAFile = TMessageId::NotAFile;
inline constexpr TMessageId kMsgCannotWrite = TMessageId::CannotWrite;

// The message for a system error number met while creating, writing or renaming the output;
// kMsgCannotWrite for a number that names no cause of its own.
TMessageId WriteRefusalMessage(int errorNumber);

// `error` as the user should read it: a stream error with a system error number becomes an
// EFCreateError with that number's message id; anything else comes back unchanged.
std::exception_ptr AsWriteRefusal(const std::exception_ptr& error);

}  // namespace tamsel
