// Shared pieces of the hostile-input tests: a small valid file, a run of the optimiser in this
// process, and the listing and fingerprint checks that every run must pass.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tamsel::test {

// A valid file of a few hundred bytes that uses most of what the optimiser handles: two
// sections, a free entry, an indirect /Length, a catalogue metadata stream, an information
// dictionary with nested parentheses, a comment and an unused object. `before` stands before
// the header, and the file's offsets count it.
std::string SmallValidFile(const std::string& before = "");

// How one in-process run ended.
struct RunOutcome {
    bool succeeded = false;
    std::string message;  // the refusal's or failure's message
};

// Analyses `input` (repairing it when `repair`) and, when that succeeds, optimises it to `output`
// (the strongest run when `strongest`); only Tamsel's own exceptions count as a refusal, anything
// else fails the calling test.
RunOutcome OptimiseInProcess(const std::string& input, const std::string& output,
                             bool strongest = false, bool repair = false);

// Runs `work` on a thread of its own whose stack holds `stackBytes`, and waits for it: a walk
// that recurses with the input's depth overflows it at once.
void RunOnSmallStack(const std::function<void()>& work, size_t stackBytes = size_t{1} << 20);

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);

// Bytes and modification time of a file, to show that a run left it as it was.
struct FileFingerprint {
    std::string bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint Fingerprint(const std::filesystem::path& file);

bool HaveQpdf();
// Exit status of `qpdf --check` (0 clean, 2 errors, 3 warnings).
int QpdfCheck(const std::string& file);

}  // namespace tamsel::test
