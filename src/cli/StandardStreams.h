// "tamsel-cli optimise - -o -": the input read from standard input and the output written to
// standard output. Both pass through files in a private temporary folder, because the core
// seeks in its input and writes its output under a temporary name: a PDF is never held in
// memory.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>

namespace tamsel::cli {

// A folder of its own under TMPDIR, removed with everything in it when the object goes.
class SpoolFolder {
  public:
    SpoolFolder();
    ~SpoolFolder();
    SpoolFolder(const SpoolFolder&) = delete;
    SpoolFolder& operator=(const SpoolFolder&) = delete;

    std::string File(const std::string& name) const;

  private:
    std::string path_;
};

// Copies everything from the descriptor into a new file at `path`. Returns false when `cancel`
// was raised before the end (a signal interrupts the read). Throws with a message when reading
// or writing fails.
bool SpoolDescriptor(int descriptor, const std::string& path, const std::atomic<bool>& cancel);

// Writes the file's bytes to `out`. Returns false when `cancel` was raised before the end (a
// closed pipe raises it through SIGPIPE, CancelSignals.h). Throws with a message when writing
// fails otherwise.
bool CopyFileTo(const std::string& path, std::ostream& out, const std::atomic<bool>& cancel);

}  // namespace tamsel::cli
