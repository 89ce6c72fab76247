// The file a run writes: created under a temporary name in the output's own folder, and given
// the output's name only when the run has completed, so that a cancelled or failed run never
// leaves a half-written file or destroys the file it would have replaced.
#pragma once

#include <memory>
#include <string>

#include "platform/FileStream.h"

namespace tamsel {

class TOutputFile {
  public:
    // Creates the temporary file beside `outputName` (beside the file a symbolic link names).
    explicit TOutputFile(const std::string& outputName);
    // Removes the temporary file unless Commit succeeded.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TFileStream& Stream() { return *stream_; }
    const std::string& TemporaryName() const { return temporaryName_; }
    // Writes out what is buffered and closes the file.
    void Close();
    // Closes the file and renames it to the output's name, replacing any file there.
    void Commit();

  private:
    std::string outputName_;
    std::string targetName_;
    std::string temporaryName_;
    std::unique_ptr<TFileStream> stream_;
    bool committed_ = false;
};

}  // namespace tamsel
