#include "UnprivilegedProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <utility>

namespace tamsel::test {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kOpenFolder = fs::perms(0755);
constexpr fs::perms kOpenProgram = fs::perms(0755);
constexpr fs::perms kOpenFile = fs::perms(0644);
constexpr unsigned kRead = 4;
constexpr unsigned kSearch = 1;

// Whether `who` may do `what` (kRead, kSearch) with a file, going by its mode bits alone: what
// access lists, mount options or a security module forbid shows when the probe runs.
bool ModeAllows(const fs::path& file, const Nobody& who, unsigned what) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return false;
    const int shift = status.st_uid == who.uid ? 6 : status.st_gid == who.gid ? 3 : 0;
    return ((status.st_mode >> shift) & what) == what;
}

// The first folder on the way to `folder`, itself included, that `who` may not enter; empty
// when there is none.
fs::path FirstClosedFolder(const fs::path& folder, const Nobody& who) {
    fs::path walked;
    for (const fs::path& part : fs::absolute(folder)) {
        walked /= part;
        if (!ModeAllows(walked, who, kSearch)) return walked;
    }
    return {};
}

bool Readable(const fs::path& file, const Nobody& who) {
    return FirstClosedFolder(file.parent_path(), who).empty() && ModeAllows(file, who, kRead);
}

// The shared libraries that the dynamic loader finds for `program`, as ldd lists them; none
// when ldd is missing, in which case the probe tells whether the program starts.
std::vector<fs::path> SharedLibraries(const fs::path& program) {
    std::vector<fs::path> libraries;
    std::istringstream lines(RunChild({"ldd", program.string()}).output);
    for (std::string line; std::getline(lines, line);) {
        // "\tlibm.so.6 => /lib/x86_64-linux-gnu/libm.so.6 (0x00007f...)"
        const size_t arrow = line.find(" => /");
        if (arrow == std::string::npos) continue;
        const size_t start = arrow + 4;
        libraries.emplace_back(line.substr(start, line.find(" (", start) - start));
    }
    return libraries;
}

// Where the folder may go: TMPDIR first, then the folders that every system shares.
std::vector<fs::path> TemporaryFolders() {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::path fromEnvironment = fs::temp_directory_path(error);
    if (!error) folders.push_back(std::move(fromEnvironment));
    for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"}) {
        if (std::find(folders.begin(), folders.end(), shared) == folders.end()) {
            folders.emplace_back(shared);
        }
    }
    return folders;
}

// A fresh folder under `base` (mode 0700 until changed), or an empty path.
fs::path MakeFolder(const fs::path& base) {
    std::string pattern = (base / "tamsel-unprivileged-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

UnprivilegedProgram::UnprivilegedProgram(const fs::path& program,
                                         const std::vector<std::string>& probe) {
    if (::geteuid() != 0) {
        // Permissions apply to this user already, wherever the program is.
        program_ = program.string();
        folder_ = MakeFolder(fs::temp_directory_path());
        if (folder_.empty()) unavailable_ = "cannot create a folder in the temporary folder";
        return;
    }
    const std::optional<Nobody> nobody = FindNobody();
    if (!nobody) {
        unavailable_ = "running as root without a user 'nobody'";
        return;
    }
    options_.user = nobody->uid;
    options_.group = nobody->gid;
    std::string reasons;
    for (const fs::path& base : TemporaryFolders()) {
        const std::string why = StageUnder(base, program, probe, *nobody);
        if (why.empty()) return;
        reasons += "\n  " + why;
    }
    unavailable_ = "no temporary folder where the user 'nobody' can start a copy of " +
                   program.filename().string() + ":" + reasons;
}

UnprivilegedProgram::~UnprivilegedProgram() {
    RemoveFolder();
}

std::string UnprivilegedProgram::StageUnder(const fs::path& base, const fs::path& program,
                                            const std::vector<std::string>& probe,
                                            const Nobody& nobody) {
    const std::string place = base.string() + ": ";
    if (!fs::is_directory(base)) return place + "no such folder";
    const fs::path closed = FirstClosedFolder(base, nobody);
    if (!closed.empty()) return place + "nobody may not enter " + closed.string();
    folder_ = MakeFolder(base);
    if (folder_.empty()) return place + "cannot create a folder in it";
    try {
        fs::permissions(folder_, kOpenFolder);
        const fs::path bin = folder_ / "bin";
        fs::create_directory(bin);
        fs::permissions(bin, kOpenFolder);
        const fs::path copy = bin / program.filename();
        fs::copy_file(program, copy);
        fs::permissions(copy, kOpenProgram);
        // The program's catalogues of messages, which it looks for beside itself.
        const fs::path catalogues = program.parent_path() / "locale";
        if (fs::is_directory(catalogues)) {
            fs::copy(catalogues, bin / "locale", fs::copy_options::recursive);
            for (const auto& entry : fs::recursive_directory_iterator(bin / "locale")) {
                fs::permissions(entry.path(), entry.is_directory() ? kOpenFolder : kOpenFile);
            }
            fs::permissions(bin / "locale", kOpenFolder);
        }

        const fs::path lib = folder_ / "lib";
        for (const fs::path& library : SharedLibraries(program)) {
            if (Readable(library, nobody)) continue;
            if (fs::create_directory(lib)) fs::permissions(lib, kOpenFolder);
            const fs::path libraryCopy = lib / library.filename();
            fs::copy_file(library, libraryCopy, fs::copy_options::overwrite_existing);
            fs::permissions(libraryCopy, kOpenFile);
        }
        options_.environment.clear();
        if (fs::exists(lib)) {
            const char* searched = std::getenv("LD_LIBRARY_PATH");
            options_.environment.emplace_back(
                "LD_LIBRARY_PATH", lib.string() + (searched ? ":" + std::string(searched) : ""));
        }
        options_.workingDirectory = folder_.string();
        program_ = copy.string();

        std::vector<std::string> argv{program_};
        argv.insert(argv.end(), probe.begin(), probe.end());
        const ChildResult started = RunChild(argv, options_);
        if (started.Exited(0)) return {};
        RemoveFolder();
        return place + "the copy does not start as nobody: " + started.Describe();
    } catch (const fs::filesystem_error& error) {
        RemoveFolder();
        return place + error.what();
    }
}

void UnprivilegedProgram::RemoveFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    folder_.clear();
}

}  // namespace tamsel::test
