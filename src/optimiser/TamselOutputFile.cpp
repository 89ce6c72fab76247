/*
 * Writes a run's output to a new temporary file beside the resolved target and renames it over the
 * target only on Commit. The destructor deletes the temporary file unless Commit succeeded, so a
 * run that stops early leaves the target as it was. The constructor resolves links and picks a
 * unique name from the process id and a shared counter. It retries when that name already exists,
 * turns creation failures into write-refusal messages, and copies an existing target's permission
 * bits onto the new file. Callers write through Stream() and then call Commit, which closes the
 * stream first.
 */
#include "optimiser/TamselOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "optimiser/TamselWriteRefusal.h"
#include "platform/Exceptions.h"

namespace fs = std::filesystem;

namespace tamsel {

namespace {
// Runs in several threads may write into one folder; each temporary name is used once.
std::atomic<unsigned> temporaryCounter{0};
constexpr int kNameAttempts = 100;

// canonical fails for a path that does not exist yet, such as a new output, and the name as given
// is then used; otherwise a symbolic link leads to the file it names, and that file is replaced
// rather than the link.
std::string ResolveLinks(const std::string& outputName) {
    std::error_code error;
    fs::path resolved = fs::canonical(outputName, error);
    return error ? outputName : resolved.string();
}

// Example: target "/out/a.pdf" in process 4321 with counter value 7 gives
// "/out/.a.pdf.4321-7.tamsel-tmp", in the target's own folder so the later rename stays on one
// file system.
std::string TemporaryNameFor(const std::string& targetName) {
    const fs::path target(targetName);
    const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) +
                             "-" + std::to_string(temporaryCounter.fetch_add(1)) + ".tamsel-tmp";
    return (target.parent_path() / name).string();
}
}  // namespace

TOutputFile::TOutputFile(const std::string& outputName)
    : outputName_(outputName), targetName_(ResolveLinks(outputName)) {
    // The loop ends as soon as a stream has been created.
    for (int attempt = 0; !stream_; ++attempt) {
        temporaryName_ = TemporaryNameFor(targetName_);
        try {
            stream_ = TFileStream::CreateExclusive(temporaryName_);
        } catch (const EFCreateError& error) {
            std::error_code ignored;
            // A new name is tried only when the failed name already exists, up to kNameAttempts
            // names; any other cause, or the last attempt, is reported at once.
            if (attempt + 1 < kNameAttempts && fs::exists(temporaryName_, ignored)) continue;
            int errorNumber = error.ErrorNumber();
            // A folder that takes no new files without saying why (/proc) says "no such file".
            if (errorNumber == ENOENT &&
                fs::is_directory(fs::path(targetName_).parent_path(), ignored)) {
                errorNumber = EACCES;
            }
            // The refusal keeps the system's error number, so AsWriteRefusal can map it again
            // later.
            throw EFCreateError(WriteRefusalMessage(errorNumber), errorNumber);
        }
    }
    // A replaced file keeps its permissions, as when it is overwritten in place.
    struct stat existing {};
    // Only a regular file's mode is copied, and only its permission bits (0777), not its type or
    // the setuid, setgid or sticky bits.
    if (::stat(targetName_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(stream_->Handle(), existing.st_mode & 0777);
    }
}

TOutputFile::~TOutputFile() {
    if (committed_) return;
    // The stream is closed before its file is unlinked.
    stream_.reset();
    ::unlink(temporaryName_.c_str());
}

void TOutputFile::Close() {
    stream_->Close();
}

void TOutputFile::Commit() {
    Close();
    // On failure committed_ stays false, so the destructor still removes the temporary file.
    if (std::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
        const int errorNumber = errno;
        throw EFCreateError(WriteRefusalMessage(errorNumber), errorNumber);
    }
    committed_ = true;
}

}  // namespace tamsel
