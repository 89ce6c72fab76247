/*
 * Turns a path dropped on or opened in the window into the file it stands for. ResolveLink first
 * follows any chain of symbolic links and returns a result without the shortcut extension as it
 * is. A shortcut's bytes are read whole, up to one mebibyte, and parsed by ReadShellLink.
 * LocalTarget then tries, in order, the stored UNC path mapped through a mounted share, the
 * relative path beside the shortcut if a file exists there, and the stored Windows path.
 * MapToMountedShare works on the mount table text it is passed, so it can be exercised without the
 * system's own table.
 */
#include "ui/m_Link.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ui/FileNames.h"
#include "ui/m_LinkFormat.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

// Real shortcuts are a few kilobytes; anything far larger is no shortcut.
constexpr size_t kLargestShortcut = 1 << 20;
// The kernel's own limit on chained symbolic links.
constexpr int kMostChainedLinks = 40;

// Any error from symlink_status yields a status that is no symbolic link, so an unreadable path
// ends the chain instead of throwing.
bool IsSymlink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// The path that a chain of symbolic links ends at; any other path as it is.
fs::path FollowSymlinks(fs::path path) {
    // The depth limit ends a loop of links, such as a link naming itself, after 40 steps,
    // returning wherever the walk stopped.
    for (int depth = 0; depth < kMostChainedLinks && IsSymlink(path); ++depth) {
        const fs::path target = fs::read_symlink(path);
        // A relative target counts from the link's own folder: /home/u/a.lnk naming ../b.lnk
        // becomes /home/b.lnk. read_symlink throws on failure, which ResolveLink catches.
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return path;
}

std::optional<std::string> ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The last, short chunk makes read fail yet still sets gcount, so it is appended before the
    // loop ends; the size check gives up once more than a mebibyte is held.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kLargestShortcut) return std::nullopt;
    }
    // bad() tells a read error from the ordinary end of file that ended the loop.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string ReadMountTable() {
    // An unreadable table reads as empty, which maps no share.
    return ReadSmallFile("/proc/self/mounts").value_or("");
}

std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// A field of the mount table, whose blanks, tabs and backslashes are written as octal escapes.
std::string UnescapeMountField(const std::string& field) {
    auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            // Three octal digits make one byte: \040 gives 0*64 + 4*8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool IsShareFileSystem(const std::string& type) {
    return type == "cifs" || type == "smb3" || type == "smbfs";
}

// The target in this system's terms where it can be found here, else as the shortcut stores it.
std::string LocalTarget(const TShellLinkTarget& link, const fs::path& shortcutFolder) {
    const std::string stored = link.StoredPath();
    // The share mapping comes first, so a UNC target on a mounted share wins over a relative path
    // beside the shortcut.
    if (auto mapped = MapToMountedShare(stored, ReadMountTable())) return *mapped;
    fs::path beside;
    if (!link.RelativePath.empty()) {
        beside = (shortcutFolder / WithSlashes(link.RelativePath)).lexically_normal();
        std::error_code error;
        if (fs::exists(beside, error)) return beside.string();
    }
    // When neither is found here the stored path wins; the relative path comes back only when
    // nothing is stored, and the result is empty when the shortcut holds neither.
    return !stored.empty() ? stored : beside.string();
}

}  // namespace

std::optional<std::string> MapToMountedShare(const std::string& uncPath,
                                             std::string_view mountTable) {
    // Only a path starting with two backslashes is a UNC path; a drive path such as "C:\docs" is
    // never mapped.
    if (uncPath.rfind("\\\\", 0) != 0) return std::nullopt;
    const std::string wanted = WithSlashes(uncPath);
    std::optional<std::string> best;
    size_t bestLength = 0;
    std::istringstream lines{std::string(mountTable)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint, type;
        // Each line starts with source, mount point and type; lines short of three fields and
        // other file system types are skipped.
        if (!(fields >> source >> mountPoint >> type) || !IsShareFileSystem(type)) continue;
        // Trailing slashes are then dropped so "//server/share/" matches like "//server/share";
        // the size floor of the loop keeps the leading "//".
        source = WithSlashes(UnescapeMountField(source));
        while (source.size() > 2 && source.back() == '/') source.pop_back();
        // The character after the matched prefix must be a slash or the end, so "//server/share"
        // does not serve "//server/shared/a".
        const bool served = wanted.size() >= source.size() &&
                            SameText(wanted.substr(0, source.size()), source) &&
                            (wanted.size() == source.size() || wanted[source.size()] == '/');
        // The longest serving source wins: with //server/share on /mnt/s and //server/share/dir on
        // /mnt/d, "//server/share/dir/a.pdf" becomes /mnt/d/a.pdf.
        if (served && source.size() > bestLength) {
            bestLength = source.size();
            best = UnescapeMountField(mountPoint) + wanted.substr(source.size());
        }
    }
    return best;
}

std::string ResolveLink(const std::string& path) {
    try {
        const fs::path resolved = FollowSymlinks(path);
        if (!SameText(ExtractFileExt(resolved.string()), ".lnk")) return resolved.string();
        const std::optional<std::string> bytes = ReadSmallFile(resolved);
        // An unreadable or oversized shortcut, like an unparsable one, yields the empty string.
        if (!bytes) return "";
        const std::optional<TShellLinkTarget> link = ReadShellLink(*bytes);
        if (!link) return "";
        return LocalTarget(*link, resolved.parent_path());
    } catch (...) {
        // An unreadable shortcut, like a malformed one, has no target.
        return "";
    }
}

}  // namespace tamsel
