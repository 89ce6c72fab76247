#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
// Runs of at least this size are copied by the kernel instead of through our buffers.
constexpr int64_t kKernelCopyThreshold = 256 * 1024;

ssize_t PReadFull(int fd, uint8_t* data, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, data + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}
}  // namespace

TFileStream::TFileStream(int fd, std::string path, bool writable, int64_t size)
    : fd_(fd),
      path_(std::move(path)),
      writable_(writable),
      fileSize_(size),
      buf_(new uint8_t[kBufferSize]) {}

TFileStream::~TFileStream() {
    if (fd_ < 0) return;
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that care about the last write call Close().
    }
}

std::unique_ptr<TFileStream> TFileStream::OpenRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(SystemErrorText("Cannot open file \"" + path + "\""));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + path + "\": not a regular file");
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + path + "\": it is locked by another process");
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, path, false, st.st_size));
}

std::unique_ptr<TFileStream> TFileStream::CreateExclusive(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw EFCreateError(SystemErrorText("Cannot create file \"" + path + "\""));
    ::flock(fd, LOCK_EX | LOCK_NB);
    return std::unique_ptr<TFileStream>(new TFileStream(fd, path, true, 0));
}

int64_t TFileStream::Size() const {
    if (writable_) return fileSize_ + static_cast<int64_t>(bufLen_);
    return fileSize_;
}

void TFileStream::Seek(int64_t position) {
    if (position < 0) throw EReadError("Stream read error: negative position in " + path_);
    if (writable_) {
        FlushWrite();
        bufStart_ = position;
        return;
    }
    if (position >= bufStart_ && position <= bufStart_ + static_cast<int64_t>(bufLen_)) {
        bufPos_ = static_cast<size_t>(position - bufStart_);
        return;
    }
    bufStart_ = position;
    bufLen_ = 0;
    bufPos_ = 0;
}

bool TFileStream::Fill() {
    if (writable_) throw EInvalidOperation("Stream is open for writing: " + path_);
    if (Available() > 0) return true;
    bufStart_ = Position();
    bufLen_ = 0;
    bufPos_ = 0;
    if (bufStart_ >= fileSize_) return false;
    ssize_t n = PReadFull(fd_, buf_.get(), kBufferSize, bufStart_);
    if (n < 0) throw EReadError(SystemErrorText("Stream read error in " + path_));
    bufLen_ = static_cast<size_t>(n);
    return bufLen_ > 0;
}

int TFileStream::ReadByteSlow() {
    if (!Fill()) return -1;
    return buf_[bufPos_++];
}

uint8_t TFileStream::ReadByteExactSlow() {
    if (!Fill()) ThrowShortRead(1, 0);
    return buf_[bufPos_++];
}

void TFileStream::ThrowShortRead(size_t wanted, size_t got) const {
    throw EReadError("Stream read error: " + std::to_string(wanted) + " bytes wanted at offset " +
                     std::to_string(Position() - static_cast<int64_t>(got)) + ", " +
                     std::to_string(got) + " available in " + path_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (Available() == 0) {
            // A large read goes straight to the caller's memory.
            if (count - done >= kBufferSize) {
                ssize_t n = PReadFull(fd_, out + done, count - done, Position());
                if (n < 0) throw EReadError(SystemErrorText("Stream read error in " + path_));
                bufStart_ += n;
                done += static_cast<size_t>(n);
                break;
            }
            if (!Fill()) break;
        }
        size_t take = std::min(count - done, Available());
        std::memcpy(out + done, Peek(), take);
        bufPos_ += take;
        done += take;
    }
    return done;
}

void TFileStream::ReadBuffer(void* buffer, size_t count) {
    size_t got = Read(buffer, count);
    if (got != count) ThrowShortRead(count, got);
}

void TFileStream::FlushWrite() {
    size_t done = 0;
    while (done < bufLen_) {
        ssize_t n = ::pwrite(fd_, buf_.get() + done, bufLen_ - done,
                             bufStart_ + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Keep the buffer consistent so that the destructor does not retry forever.
            bufLen_ = bufPos_ = 0;
            throw EWriteError(SystemErrorText("Stream write error in " + path_));
        }
        done += static_cast<size_t>(n);
    }
    bufStart_ += static_cast<int64_t>(bufLen_);
    if (bufStart_ > fileSize_) fileSize_ = bufStart_;
    bufLen_ = bufPos_ = 0;
}

void TFileStream::Write(const void* data, size_t count) {
    if (!writable_) throw EWriteError("Stream is open for reading only: " + path_);
    const auto* in = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (bufLen_ == kBufferSize) FlushWrite();
        size_t take = std::min(count, kBufferSize - bufLen_);
        std::memcpy(buf_.get() + bufLen_, in, take);
        bufLen_ += take;
        bufPos_ = bufLen_;
        in += take;
        count -= take;
    }
}

void TFileStream::CopyFrom(TFileStream& source, int64_t count) {
    if (count <= 0) return;
    // Bytes the source has buffered already are taken from there.
    size_t fromBuffer = static_cast<size_t>(std::min<int64_t>(count, source.Available()));
    if (fromBuffer > 0) {
        Write(source.Peek(), fromBuffer);
        source.Skip(fromBuffer);
        count -= static_cast<int64_t>(fromBuffer);
    }
    if (count >= kKernelCopyThreshold) {
        FlushWrite();
        loff_t in = source.Position();
        loff_t out = bufStart_;
        while (count > 0) {
            ssize_t n =
                ::copy_file_range(source.fd_, &in, fd_, &out, static_cast<size_t>(count), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // end of the source, or no kernel copy here: finish below
            count -= n;
        }
        source.Seek(in);
        bufStart_ = out;
        if (bufStart_ > fileSize_) fileSize_ = bufStart_;
    }
    uint8_t chunk[16 * 1024];
    while (count > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(count, sizeof chunk));
        size_t got = source.Read(chunk, want);
        Write(chunk, got);
        if (got != want) source.ThrowShortRead(want, got);
        count -= static_cast<int64_t>(got);
    }
}

void TFileStream::Sync() {
    if (!writable_) return;
    FlushWrite();
    if (::fsync(fd_) != 0) throw EWriteError(SystemErrorText("Cannot write " + path_ + " to disk"));
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    if (writable_) {
        try {
            FlushWrite();
        } catch (...) {
            fd_ = -1;
            ::close(fd);
            throw;
        }
    }
    fd_ = -1;
    if (::close(fd) != 0 && writable_) {
        throw EWriteError(SystemErrorText("Stream write error in " + path_));
    }
}

}  // namespace tamsel
