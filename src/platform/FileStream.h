// A seekable file stream over a POSIX file descriptor, with its own buffer so that reading one
// byte at a time and seeking inside the buffered window cost almost nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tamsel {

class TFileStream {
  public:
    // Opens an existing file read-only. Other processes may read it but not write it: the stream
    // holds a shared advisory lock, and a file that another process holds locked for writing is
    // refused with EFOpenError.
    static std::unique_ptr<TFileStream> OpenRead(const std::string& path);

    // Creates a new file for writing; fails with EFCreateError when the name already exists.
    // The stream holds an exclusive advisory lock while it is open.
    static std::unique_ptr<TFileStream> CreateExclusive(const std::string& path);

    // A reader over bytes held in memory (a decoded stream): the token readers then work on it
    // as on a file. `name` stands in for the file name in messages.
    static std::unique_ptr<TFileStream> OverMemory(std::string data, std::string name);
    // The same over bytes that several readers share: each has its own position, none copies.
    static std::unique_ptr<TFileStream> OverShared(std::shared_ptr<const std::string> data,
                                                   std::string name);
    // Another reader of this open file, with its own position and buffer, which may be used on
    // another thread than this one (reads name their offset: the two never disturb each other).
    std::unique_ptr<TFileStream> OpenView() const;
    // A writer that collects its bytes in memory; TakeMemory hands them over.
    static std::unique_ptr<TFileStream> CreateInMemory(std::string name);
    std::string TakeMemory();
    bool InMemory() const { return inMemory_; }

    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // A reader of a file whose first `origin` bytes are no part of it (a wrapper before a PDF
    // header): positions and the size count from there on, in this stream and in its views.
    void SetOrigin(int64_t origin);

    const std::string& FileName() const { return path_; }
    int Handle() const { return fd_; }
    bool Writable() const { return writable_; }

    int64_t Position() const { return bufStart_ + static_cast<int64_t>(bufPos_); }
    // Size of the file; for a written stream the bytes written so far, buffered ones included.
    int64_t Size() const;
    // Moves to an absolute position. A negative position raises EReadError.
    void Seek(int64_t position);

    // Exact read: delivers `count` bytes or raises EReadError.
    void ReadBuffer(void* buffer, size_t count);
    // Plain read: returns how many bytes it delivered, 0 at the end of the file.
    size_t Read(void* buffer, size_t count);
    // One byte, or -1 at the end of the file.
    int ReadByte() {
        if (bufPos_ < bufLen_) return buf_[bufPos_++];
        return ReadByteSlow();
    }
    // One byte; raises EReadError at the end of the file.
    uint8_t ReadByteExact() {
        if (bufPos_ < bufLen_) return buf_[bufPos_++];
        return ReadByteExactSlow();
    }
    // Steps back over the byte just read.
    void StepBack() {
        if (bufPos_ > 0) {
            --bufPos_;
        } else {
            Seek(Position() - 1);
        }
    }

    // The buffered bytes from the current position on; `Fill` loads more at the current
    // position and returns false at the end of the file. Token readers scan these directly.
    const uint8_t* Peek() const { return buf_.get() + bufPos_; }
    size_t Available() const { return bufLen_ - bufPos_; }
    void Skip(size_t count) { bufPos_ += count < Available() ? count : Available(); }
    bool Fill();

    // Writes all bytes or raises EWriteError.
    void Write(const void* data, size_t count);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Copies `count` bytes from `source`'s position on, moving both positions; raises EReadError
    // when the source holds fewer bytes.
    void CopyFrom(TFileStream& source, int64_t count);
    // Writes out the buffer and asks the system to put the file on disk.
    void Sync();
    // Writes out the buffer and closes the file; errors raise EWriteError.
    void Close();

  private:
    TFileStream(int fd, std::string path, bool writable, int64_t size);
    TFileStream(std::string data, std::string path, bool writable);
    int ReadByteSlow();
    uint8_t ReadByteExactSlow();
    void FlushWrite();
    // Writes `count` bytes at the end of what was written, past the (flushed) buffer.
    void WriteThrough(const uint8_t* data, size_t count);
    // Copies a long run in large blocks through user memory.
    void CopyInBlocks(TFileStream& source, int64_t count);
    [[noreturn]] void ThrowShortRead(size_t wanted, size_t got) const;

    static constexpr size_t kBufferSize = size_t{64} * 1024;

    int fd_ = -1;
    std::string path_;
    bool writable_ = false;
    int64_t fileSize_ = 0;  // size on disk (reader: at open; writer: bytes flushed)
    int64_t origin_ = 0;    // reader: the file offset of position 0
    // A shared memory reader's buffer is the shared bytes, which it does not own.
    struct TBufferRelease {
        TBufferRelease() : Owned(true) {}
        explicit TBufferRelease(bool owned) : Owned(owned) {}
        bool Owned;
        void operator()(uint8_t* bytes) const {
            if (Owned) delete[] bytes;
        }
    };
    std::unique_ptr<uint8_t[], TBufferRelease> buf_;
    std::shared_ptr<const std::string> shared_;
    int64_t bufStart_ = 0;  // file offset of buf_[0]
    size_t bufLen_ = 0;     // reader: valid bytes in buf_; writer: bytes waiting to be written
    size_t bufPos_ = 0;     // reader: current byte; writer: equals bufLen_
    // Reader: the next fill follows a jump, not a sequential read.
    bool afterSeek_ = false;
    // Memory reader: buf_ holds every byte and never moves. Memory writer: memory_ holds what
    // was written.
    bool inMemory_ = false;
    std::string memory_;
};

}  // namespace tamsel
