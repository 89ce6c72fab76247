// Gives a fuzzer's byte buffer a file name, since the analyser reads files, not buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamsel::fuzz {

// An anonymous in-memory file that holds the current input; its name stays valid for the life
// of the process and each Reset replaces the contents.
class FuzzInput {
  public:
    FuzzInput();
    ~FuzzInput();
    FuzzInput(const FuzzInput&) = delete;
    FuzzInput& operator=(const FuzzInput&) = delete;

    void Reset(const uint8_t* data, size_t size);
    const std::string& Path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// A private folder for the optimiser's output, removed with its contents at exit.
class FuzzOutputDir {
  public:
    FuzzOutputDir();
    ~FuzzOutputDir();
    FuzzOutputDir(const FuzzOutputDir&) = delete;
    FuzzOutputDir& operator=(const FuzzOutputDir&) = delete;

    const std::string& Path() const { return path_; }
    // Names of the files in the folder, sorted.
    std::string Listing() const;
    void Empty() const;

  private:
    std::string path_;
};

// Stops the process so that the fuzzer records the input, with a line saying why.
[[noreturn]] void Fail(const std::string& why);

}  // namespace tamsel::fuzz
