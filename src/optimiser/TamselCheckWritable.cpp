// May a run write its output under a name? Says why not, in the user's terms, before anything
// is created.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "optimiser/Tamsel.h"
#include "optimiser/TamselWriteRefusal.h"
#include "platform/Exceptions.h"

namespace fs = std::filesystem;

namespace tamsel {

namespace {

[[noreturn]] void Refuse(TMessageId message) {
    throw EFCreateError(TMessage{message, {}, 0});
}

bool IsSameFile(const struct stat& file, const TFileStream* input) {
    struct stat open {};
    return input && input->Handle() >= 0 && ::fstat(input->Handle(), &open) == 0 &&
           open.st_dev == file.st_dev && open.st_ino == file.st_ino;
}

// The folder in which the run creates its temporary file: the one that holds the file a
// symbolic link names, as the output goes there.
fs::path TargetFolder(const std::string& fileName) {
    std::error_code error;
    const fs::path resolved = fs::canonical(fileName, error);
    const fs::path folder = (error ? fs::path(fileName) : resolved).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The run creates a file in the folder and renames it: that takes writing and searching there.
void CheckFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        Refuse(errno == EACCES ? kMsgNoPermission : kMsgFolderMissing);
    }
    if (!S_ISDIR(info.st_mode)) Refuse(kMsgFolderMissing);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) Refuse(WriteRefusalMessage(errno));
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
    if (::stat(fileName.c_str(), &file) != 0) {
        if (errno == EACCES) Refuse(kMsgNoPermission);
        CheckFolder(TargetFolder(fileName));
        return;  // nothing there to replace
    }
    if (IsSameFile(file, input)) Refuse(kMsgOverwritesInput);
    // Only a plain file may be replaced: a folder, a device or a pipe never.
    if (!S_ISREG(file.st_mode)) Refuse(kMsgNotAFile);
    // The permission bits count even for a user whom the system would let write anyway.
    if ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Refuse(kMsgReadOnly);
    if (::access(fileName.c_str(), W_OK) != 0) Refuse(WriteRefusalMessage(errno));
    CheckFolder(TargetFolder(fileName));
    if (!MayBeOpenedForWriting(fileName)) Refuse(kMsgInUse);
}

}  // namespace tamsel
