// Opens a stream over bytes given in a test, and loads analysers from built documents.
#pragma once

#include <memory>
#include <string>

#include "analysis/PDFAnalyst.h"
#include "platform/FileStream.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {

// A file holding the bytes, open for reading; the file goes when the fixture does.
class StreamOver {
  public:
    explicit StreamOver(const std::string& bytes) {
        WriteFile(dir_.File("bytes"), bytes);
        stream_ = TFileStream::OpenRead(dir_.File("bytes"));
    }
    TFileStream& operator*() { return *stream_; }
    TFileStream* operator->() { return stream_.get(); }

  private:
    TempDir dir_;
    std::unique_ptr<TFileStream> stream_;
};

// Saves the document and loads it into `analyst`; the file lives as long as the fixture.
class LoadedDocument {
  public:
    void Load(TPDFAnalyst& analyst, const std::string& bytes, const TLoadOptions& options = {}) {
        const std::string path = dir_.File("doc" + std::to_string(++count_) + ".pdf");
        WriteFile(path, bytes);
        analyst.LoadFromFile(path, options);
    }
    std::string Save(const std::string& bytes) {
        std::string path = dir_.File("doc" + std::to_string(++count_) + ".pdf");
        WriteFile(path, bytes);
        return path;
    }

  private:
    TempDir dir_;
    int count_ = 0;
};

}  // namespace tamsel::test
