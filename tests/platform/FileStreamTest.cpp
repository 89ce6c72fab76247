/*
 * Checks TFileStream against files of known bytes: exact, plain and byte-wise reads and seeks
 * across large offsets, refusal to open missing files, folders, write-locked files and pipes, and
 * exclusive creation with copies from a reader. Every read or copied range is compared with the
 * matching slice of the pattern that wrote the file, and positions are checked after each step.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

using test::TempDir;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The i/251 term keeps the sequence from repeating every 256 bytes, so data taken from a wrong
    // offset shows as a mismatch.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

TEST(FileStream, ReadsExactlyPlainlyAndByByteAcrossBufferBoundaries) {
    TempDir dir;
    const std::string bytes = Pattern(200000);
    test::WriteFile(dir.File("a"), bytes);
    auto s = TFileStream::OpenRead(dir.File("a"));
    EXPECT_EQ(s->Size(), 200000);

    // Twelve reads from 65530 pass offset 65536 and leave the position at 65542; StepBack then
    // returns to 65541, the last byte read.
    s->Seek(65530);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(s->ReadByteExact(), static_cast<uint8_t>(bytes[65530 + i]));
    s->StepBack();
    EXPECT_EQ(s->Position(), 65541);
    EXPECT_EQ(s->ReadByte(), static_cast<uint8_t>(bytes[65541]));

    std::string big(150000, '\0');
    s->Seek(10);
    s->ReadBuffer(big.data(), big.size());
    EXPECT_EQ(big, bytes.substr(10, 150000));
    EXPECT_EQ(s->Position(), 150010);

    s->Seek(199990);
    char tail[20];
    // From 199990 only 10 of 20 bytes remain, so Read returns 10; at the end ReadByte gives -1
    // while the exact reads throw.
    EXPECT_EQ(s->Read(tail, 20), 10u);
    EXPECT_EQ(s->ReadByte(), -1);
    EXPECT_THROW(s->ReadByteExact(), EReadError);
    s->Seek(199995);
    // Only 5 bytes remain after 199995, so asking ReadBuffer for 6 throws instead of returning a
    // short read.
    EXPECT_THROW(s->ReadBuffer(tail, 6), EReadError);
    EXPECT_THROW(s->Seek(-1), EReadError);
}

TEST(FileStream, OpenRefusesMissingFilesFoldersAndFilesLockedForWriting) {
    TempDir dir;
    EXPECT_THROW(TFileStream::OpenRead(dir.File("missing")), EFOpenError);
    // A directory is refused like a missing file.
    EXPECT_THROW(TFileStream::OpenRead(dir.Path().string()), EFOpenError);

    test::WriteFile(dir.File("a"), "abc");
    int writer = ::open(dir.File("a").c_str(), O_RDWR);
    // Another descriptor holding an exclusive flock makes OpenRead fail rather than read a file
    // being written.
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(TFileStream::OpenRead(dir.File("a")), EFOpenError);
    ::close(writer);

    // An open reader denies writing to others: an exclusive lock cannot be had.
    auto reader = TFileStream::OpenRead(dir.File("a"));
    int other = ::open(dir.File("a").c_str(), O_RDWR);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST(FileStream, CreateExclusiveWritesAndCopiesRunsOfAnySize) {
    TempDir dir;
    const std::string bytes = Pattern(1 << 20);
    test::WriteFile(dir.File("in"), bytes);
    auto in = TFileStream::OpenRead(dir.File("in"));
    {
        auto out = TFileStream::CreateExclusive(dir.File("out"));
        out->Write("head");
        in->Seek(3);
        out->CopyFrom(*in, 5);  // from the buffer
        in->Seek(1000);
        out->CopyFrom(*in, 600000);  // by the kernel
        EXPECT_EQ(in->Position(), 601000);
        EXPECT_EQ(out->Size(), 4 + 5 + 600000);
        out->Write("tail");
        in->Seek(bytes.size() - 3);
        // Only 3 bytes remain, so copying 10 throws EReadError.
        EXPECT_THROW(out->CopyFrom(*in, 10), EReadError);
        out->Close();
    }
    // The failed copy still wrote the 3 bytes it could read, so the expected file ends with them.
    std::string expected = "head" + bytes.substr(3, 5) + bytes.substr(1000, 600000) + "tail" +
                           bytes.substr(bytes.size() - 3);
    EXPECT_EQ(test::ReadFile(dir.File("out")), expected);
    // CreateExclusive refuses a name that already exists.
    EXPECT_THROW(TFileStream::CreateExclusive(dir.File("out")), EFCreateError);
}

TEST(FileStream, LongCopiesInEveryAlignmentAndJumpsBackAndForth) {
    TempDir dir;
    const std::string bytes = Pattern(3 << 20);
    test::WriteFile(dir.File("in"), bytes);
    auto in = TFileStream::OpenRead(dir.File("in"));
    // Source and output positions on page boundaries, congruent off them, and unrelated.
    for (const auto& [from, head] :
         {std::pair{4096, 4096}, std::pair{4196, 100}, std::pair{77, 5}}) {
        const std::string name = dir.File("out" + std::to_string(from));
        auto out = TFileStream::CreateExclusive(name);
        out->Write(bytes.substr(0, head));
        in->Seek(from);
        out->CopyFrom(*in, 2500000);
        EXPECT_EQ(in->Position(), from + 2500000);
        out->Close();
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabyte strings;
        // only the source offset is shown.
        EXPECT_TRUE(test::ReadFile(name) == bytes.substr(0, head) + bytes.substr(from, 2500000))
            << from;
    }
    // Jumps forward and small steps back, as objects numbered against the file order cause.
    for (int64_t at : {2000000, 1999990, 1998000, 1990000, 5, 0, 3000000}) {
        in->Seek(at);
        EXPECT_EQ(in->ReadByteExact(), static_cast<uint8_t>(bytes[at])) << at;
    }
}

}  // namespace
}  // namespace tamsel

namespace tamsel {
namespace {

TEST(FileStream, OpenRefusesANamedPipeWithoutWaitingForAWriter) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    // With no writer, a blocking open of a FIFO would wait indefinitely; the test expects
    // EFOpenError at once.
    EXPECT_THROW(TFileStream::OpenRead(dir.File("pipe")), EFOpenError);
}

}  // namespace
}  // namespace tamsel
