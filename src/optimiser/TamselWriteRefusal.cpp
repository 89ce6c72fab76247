/*
 * Maps system error numbers to the user's messages, and turns output stream errors that carry such
 * a number into an EFCreateError with the mapped message.
 */
#include "optimiser/TamselWriteRefusal.h"

#include <cerrno>

#include "platform/Exceptions.h"

namespace tamsel {

TMessageId WriteRefusalMessage(int errorNumber) {
    switch (errorNumber) {
        case ETXTBSY:
        case EBUSY:
            return kMsgInUse;
        case ENOENT:
        case ENOTDIR:
            return kMsgFolderMissing;
        case EACCES:
        case EPERM:
        case EROFS:
            return kMsgNoPermission;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kMsgDiskFull;
        case EISDIR:
            return kMsgNotAFile;
        default:
            return kMsgCannotWrite;
    }
}

namespace {
std::exception_ptr Refusal(const std::exception_ptr& error, const EStreamError& failure) {
    // With no system number there is no cause to name, so the original exception is kept.
    if (failure.ErrorNumber() == 0) return error;
    return std::make_exception_ptr(
        EFCreateError(WriteRefusalMessage(failure.ErrorNumber()), failure.ErrorNumber()));
}
}  // namespace

std::exception_ptr AsWriteRefusal(const std::exception_ptr& error) {
    // Only the output's errors: the input's read errors are no matter of where to save.
    try {
        // The exception is rethrown only to inspect its type: write and create errors are mapped,
        // while read, open and every other error come back as they were.
        std::rethrow_exception(error);
    } catch (const EWriteError& failure) {
        return Refusal(error, failure);
    } catch (const EFCreateError& failure) {
        return Refusal(error, failure);
    } catch (...) {
        return error;
    }
}

}  // namespace tamsel
