// May an existing file be replaced by a run's output?
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {
constexpr const char* kMsgReadOnly = "指定されたファイルは読み込み専用です。上書き出来ません。";
constexpr const char* kMsgLocked =
    "指定されたファイルは他のプロセスによって上書きが禁止されています。";

bool IsSameFile(const struct stat& file, const TFileStream* input) {
    struct stat open {};
    return input && input->Handle() >= 0 && ::fstat(input->Handle(), &open) == 0 &&
           open.st_dev == file.st_dev && open.st_ino == file.st_ino;
}

bool IsReadOnly(const std::string& fileName, const struct stat& file) {
    // The permission bits count even for a user whom the system would let write anyway.
    return (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::access(fileName.c_str(), W_OK) != 0;
}

// Opens the file for writing without changing it, as a writer that lets others read would, and
// asks whether anyone holds a lock on it (flock or POSIX record locks).
bool MayBeOpenedForWriting(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        free = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    }
    ::close(fd);
    return free;
}
}  // namespace

void CheckWritable(const std::string& fileName, const TFileStream* input) {
    struct stat file {};
    if (::stat(fileName.c_str(), &file) != 0) return;  // nothing there to replace
    if (IsSameFile(file, input)) throw EFCreateError(fileName + "\n" + kMsgInUse);
    // Only a plain file may be replaced: a folder, a device or a pipe never.
    if (!S_ISREG(file.st_mode)) throw EFCreateError(fileName + "\n" + kMsgLocked);
    if (IsReadOnly(fileName, file)) throw EFCreateError(fileName + "\n" + kMsgReadOnly);
    if (!MayBeOpenedForWriting(fileName)) throw EFCreateError(fileName + "\n" + kMsgLocked);
}

}  // namespace tamsel
