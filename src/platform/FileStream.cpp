/*
 * TFileStream is a byte stream over a file descriptor or over memory, with one buffer serving as a
 * read window or as a write-behind buffer. bufStart_ is the buffer's file offset, bufLen_ its
 * filled length and bufPos_ the place within it. A writer's bytes go to disk by pwrite at
 * bufStart_. A reader's disk offsets are shifted by origin_, and it reads by pread, so it never
 * depends on the descriptor's file offset. CopyFrom moves runs between streams through the
 * source's buffer, the kernel or large blocks. Close reports the last write's errors, which the
 * destructor swallows.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace tamsel {

namespace {
// Runs of at least this size are copied by the kernel or in large blocks instead of through our
// buffers.
constexpr int64_t kKernelCopyThreshold = int64_t{256} * 1024;
// The kernel copies fast only from page to page; runs whose ends lie differently within their
// pages go faster through a large block of user memory.
constexpr int64_t kPageSize = 4096;
// Block size for CopyInBlocks, used when source and destination do not line up on pages.
constexpr size_t kCopyBlockSize = size_t{1024} * 1024;
// After a jump, readers usually need a few bytes there, or step back a little (objects that are
// numbered against the order of the file): the fill reads a small window around the target.
constexpr int64_t kReadBehind = 2048;
// Example: a jump to 10000 reads 8192 bytes from 7952, leaving bufPos_ at 2048.
constexpr size_t kJumpWindow = 8192;

// Retries after EINTR and after short reads, and returns fewer than `count` bytes only at the end
// of the file; it returns -1 on any other error, with errno set.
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

TFileStream::TFileStream(std::string data, std::string path, bool writable)
    : path_(std::move(path)), writable_(writable), inMemory_(true) {
    // A writable memory stream keeps its bytes in memory_, with fileSize_ and bufStart_ equal to
    // their length, and needs no buffer.
    if (writable) {
        memory_ = std::move(data);
        fileSize_ = bufStart_ = static_cast<int64_t>(memory_.size());
        return;
    }
    // A read-only memory stream copies its data into buf_ as one window over the whole content; at
    // least one byte is allocated, even for empty data.
    buf_.reset(new uint8_t[std::max<size_t>(data.size(), 1)]);
    std::memcpy(buf_.get(), data.data(), data.size());
    fileSize_ = static_cast<int64_t>(data.size());
    bufLen_ = data.size();
}

std::unique_ptr<TFileStream> TFileStream::OverMemory(std::string data, std::string name) {
    return std::unique_ptr<TFileStream>(new TFileStream(std::move(data), std::move(name), false));
}

std::unique_ptr<TFileStream> TFileStream::OverShared(std::shared_ptr<const std::string> data,
                                                     std::string name) {
    std::unique_ptr<TFileStream> stream(new TFileStream(std::string(), std::move(name), false));
    // Readers never write into their buffer, so the shared bytes stay as they are.
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(data->data()));
    // buf_ points into the shared string, and shared_ keeps that string alive as long as the
    // stream.
    stream->buf_ = std::unique_ptr<uint8_t[], TBufferRelease>(bytes, TBufferRelease{false});
    stream->fileSize_ = static_cast<int64_t>(data->size());
    stream->bufLen_ = data->size();
    stream->shared_ = std::move(data);
    return stream;
}

std::unique_ptr<TFileStream> TFileStream::OpenView() const {
    if (fd_ < 0 || writable_) throw EInvalidOperation("Stream is no open file reader: " + path_);
    // The duplicate refers to the same open file, and pread keeps its reads apart from the
    // original stream's buffer and position.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError<EFOpenError>(TMessageId::CannotOpen, path_);
    std::unique_ptr<TFileStream> view(new TFileStream(fd, path_, false, fileSize_));
    view->origin_ = origin_;
    return view;
}

void TFileStream::SetOrigin(int64_t origin) {
    if (fd_ < 0 || writable_) throw EInvalidOperation("Stream is no open file reader: " + path_);
    // Example: a 1000-byte file with origin 0 gets size 800 after SetOrigin(200), and SetOrigin(0)
    // brings it back to 1000.
    const int64_t onDisk = fileSize_ + origin_;
    if (origin < 0 || origin > onDisk) throw EInvalidOperation("Origin outside of " + path_);
    fileSize_ = onDisk - origin;
    origin_ = origin;
    // The old buffer used the old offsets, so it is dropped, and the next fill reads a jump
    // window.
    bufStart_ = 0;
    bufLen_ = bufPos_ = 0;
    afterSeek_ = true;
}

std::unique_ptr<TFileStream> TFileStream::CreateInMemory(std::string name) {
    return std::unique_ptr<TFileStream>(new TFileStream(std::string(), std::move(name), true));
}

std::string TFileStream::TakeMemory() {
    std::string taken = std::move(memory_);
    // The moved-from string's state is unspecified, so it is cleared explicitly.
    memory_.clear();
    fileSize_ = bufStart_ = 0;
    return taken;
}

TFileStream::~TFileStream() {
    if (fd_ < 0) return;
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that care about the last write call Close().
    }
}

std::unique_ptr<TFileStream> TFileStream::OpenRead(const std::string& path) {
    // Non-blocking so that a named pipe is refused below instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowSystemError<EFOpenError>(TMessageId::CannotOpen, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError(TMessage{TMessageId::NotRegularFile, {path}, 0});
    }
    // A non-blocking shared lock fails while another holder has an exclusive flock, such as an
    // output being created by CreateExclusive.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw EFOpenError(TMessage{TMessageId::LockedFile, {path}, 0});
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, path, false, st.st_size));
}

std::unique_ptr<TFileStream> TFileStream::CreateExclusive(const std::string& path) {
    // O_EXCL fails with EEXIST when the name exists, which TOutputFile retries with a new name;
    // the 0666 mode is still reduced by the umask.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) ThrowSystemError<EFCreateError>(TMessageId::CannotCreate, path);
    ::flock(fd, LOCK_EX | LOCK_NB);
    return std::unique_ptr<TFileStream>(new TFileStream(fd, path, true, 0));
}

int64_t TFileStream::Size() const {
    // A writer's size also counts bytes still waiting in its buffer.
    if (writable_) return fileSize_ + static_cast<int64_t>(bufLen_);
    return fileSize_;
}

void TFileStream::Seek(int64_t position) {
    if (position < 0) throw EReadError("Stream read error: negative position in " + path_);
    if (writable_) {
        // Pending bytes are written at their old offset before the writer moves.
        FlushWrite();
        bufStart_ = position;
        return;
    }
    if (inMemory_) {
        // Past the end there is nothing to read; the next read reports the end.
        bufPos_ = static_cast<size_t>(std::min<int64_t>(position, fileSize_));
        return;
    }
    // A target inside the window, or just at its end, only moves bufPos_; any other target drops
    // the buffer and marks a jump.
    if (position >= bufStart_ && position <= bufStart_ + static_cast<int64_t>(bufLen_)) {
        bufPos_ = static_cast<size_t>(position - bufStart_);
        return;
    }
    bufStart_ = position;
    bufLen_ = 0;
    bufPos_ = 0;
    afterSeek_ = true;
}

bool TFileStream::Fill() {
    if (writable_) throw EInvalidOperation("Stream is open for writing: " + path_);
    if (Available() > 0) return true;
    if (inMemory_) return false;
    const int64_t position = Position();
    const bool jumped = afterSeek_;
    afterSeek_ = false;
    bufStart_ = position;
    bufLen_ = 0;
    bufPos_ = 0;
    // At or past the end the buffer stays empty at the position and nothing is read.
    if (position >= fileSize_) return false;
    const int64_t start = jumped ? std::max<int64_t>(0, position - kReadBehind) : position;
    ssize_t n = PReadFull(fd_, buf_.get(), jumped ? kJumpWindow : kBufferSize, origin_ + start);
    if (n < 0) ThrowSystemError<EReadError>(TMessageId::ReadFailed, path_);
    // The bytes read ended before the position, so the window would not reach it.
    if (start + n <= position) return false;  // the file has shrunk under us
    bufStart_ = start;
    bufLen_ = static_cast<size_t>(n);
    bufPos_ = static_cast<size_t>(position - start);
    return true;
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
    throw EReadError(
        TMessage{TMessageId::ShortRead,
                 {std::to_string(wanted), std::to_string(Position() - static_cast<int64_t>(got)),
                  std::to_string(got), path_},
                 0});
}

// Copies buffered bytes and refills as needed; it returns less than `count` only at the end of the
// data.
size_t TFileStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (Available() == 0) {
            if (inMemory_) break;
            // A large read goes straight to the caller's memory.
            if (count - done >= kBufferSize) {
                ssize_t n = PReadFull(fd_, out + done, count - done, origin_ + Position());
                if (n < 0) ThrowSystemError<EReadError>(TMessageId::ReadFailed, path_);
                // The empty buffer's start moves past the bytes read directly, so the position
                // follows them.
                bufStart_ += n;
                done += static_cast<size_t>(n);
                // A direct read returns everything up to the end of the file, so nothing is left
                // to loop for.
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
            ThrowSystemError<EWriteError>(TMessageId::WriteFailed, path_);
        }
        done += static_cast<size_t>(n);
    }
    // The buffer now starts after the flushed bytes, and fileSize_ grows to the furthest byte
    // written.
    bufStart_ += static_cast<int64_t>(bufLen_);
    if (bufStart_ > fileSize_) fileSize_ = bufStart_;
    bufLen_ = bufPos_ = 0;
}

void TFileStream::Write(const void* data, size_t count) {
    if (!writable_) throw EWriteError("Stream is open for reading only: " + path_);
    if (inMemory_) {
        // A memory writer always appends at the end of its bytes, whatever Seek set.
        memory_.append(static_cast<const char*>(data), count);
        fileSize_ = bufStart_ = static_cast<int64_t>(memory_.size());
        return;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (bufLen_ == kBufferSize) FlushWrite();
        size_t take = std::min(count, kBufferSize - bufLen_);
        std::memcpy(buf_.get() + bufLen_, in, take);
        bufLen_ += take;
        // For a writer, bufPos_ follows bufLen_.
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
    // The kernel and block paths need descriptors on both sides.
    const bool files = !inMemory_ && !source.inMemory_;
    const int64_t from = source.origin_ + source.Position();  // where in the file, for the pages
    // Example: a source at 5000 and a destination at 1000 differ by 4000, which is not a multiple
    // of 4096, so no page-to-page copy is possible.
    if (files && count >= kKernelCopyThreshold &&
        (from - (bufStart_ + static_cast<int64_t>(bufLen_))) % kPageSize != 0) {
        CopyInBlocks(source, count);
        return;
    }
    if (files && count >= kKernelCopyThreshold) {
        // Bring both ends to a page boundary through the buffer, then let the kernel copy.
        const int64_t head = (kPageSize - from % kPageSize) % kPageSize;
        CopyFrom(source, head);
        count -= head;
        // After the flush, bufStart_ is the destination offset that the kernel continues from.
        FlushWrite();
        loff_t in = source.origin_ + source.Position();
        loff_t out = bufStart_;
        while (count > 0) {
            ssize_t n =
                ::copy_file_range(source.fd_, &in, fd_, &out, static_cast<size_t>(count), 0);
            if (n < 0 && errno == EINTR) continue;
            // Whatever the kernel left is copied by the chunk loop below.
            if (n <= 0) break;  // end of the source, or no kernel copy here: finish below
            count -= n;
        }
        // Both streams take over the offsets that copy_file_range advanced.
        source.Seek(in - source.origin_);
        bufStart_ = out;
        if (bufStart_ > fileSize_) fileSize_ = bufStart_;
    }
    uint8_t chunk[16 * 1024];
    while (count > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(count, sizeof chunk));
        size_t got = source.Read(chunk, want);
        // The bytes got are written before a short read is raised.
        Write(chunk, got);
        if (got != want) source.ThrowShortRead(want, got);
        count -= static_cast<int64_t>(got);
    }
}

// Writes straight to disk at bufStart_, past the buffer; the buffer must already be empty, which
// CopyInBlocks ensures by flushing first.
void TFileStream::WriteThrough(const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n =
            ::pwrite(fd_, data + done, count - done, bufStart_ + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowSystemError<EWriteError>(TMessageId::WriteFailed, path_);
        done += static_cast<size_t>(n);
    }
    bufStart_ += static_cast<int64_t>(count);
    if (bufStart_ > fileSize_) fileSize_ = bufStart_;
}

void TFileStream::CopyInBlocks(TFileStream& source, int64_t count) {
    FlushWrite();
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlockSize]);
    int64_t in = source.Position();
    while (count > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count, kCopyBlockSize));
        const ssize_t got = PReadFull(source.fd_, block.get(), want, source.origin_ + in);
        if (got < 0) ThrowSystemError<EReadError>(TMessageId::ReadFailed, source.path_);
        WriteThrough(block.get(), static_cast<size_t>(got));
        in += got;
        // The source is kept at the copied point after each block, and its buffer is dropped when
        // that point lies outside it.
        source.Seek(in);
        if (static_cast<size_t>(got) != want) source.ThrowShortRead(want, static_cast<size_t>(got));
        count -= got;
    }
}

void TFileStream::Sync() {
    // Streams that are not writable have nothing to sync.
    if (!writable_) return;
    FlushWrite();
    if (::fsync(fd_) != 0) ThrowSystemError<EWriteError>(TMessageId::SyncFailed, path_);
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    // fd_ is set to -1 before closing on both paths, so a later Close or the destructor does
    // nothing; a failed flush still closes the descriptor and then rethrows.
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
    // A close failure is reported only for writers.
    if (::close(fd) != 0 && writable_) {
        ThrowSystemError<EWriteError>(TMessageId::WriteFailed, path_);
    }
}

}  // namespace tamsel
