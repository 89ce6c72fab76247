// ResolveLink: the target of a shortcut dropped on or opened in the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The target of a Windows shortcut file (extension ".lnk" in any letter case) or of a symbolic
// link; any other path unchanged; the empty string when a shortcut cannot be read. A shortcut's
// target is given in this system's terms where it can be found here (on a mounted network
// share, or at its relative path beside the shortcut), else as the shortcut stores it (say
// "C:\docs\a.pdf", which names no file here).
std::string ResolveLink(const std::string& path);

// The local path of a UNC path ("\\server\share\dir\a.pdf") on a network share mounted here,
// found in `mountTable` (the format of /proc/self/mounts); nothing when no mount serves it.
std::optional<std::string> MapToMountedShare(const std::string& uncPath,
                                             std::string_view mountTable);

}  // namespace tamsel
