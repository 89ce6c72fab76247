#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

using test::TempDir;

// The message CheckWritable raises for `name`, or "" when it returns.
std::string Refusal(const std::string& name, const TFileStream* input = nullptr) {
    try {
        CheckWritable(name, input);
        return "";
    } catch (const EFCreateError& error) {
        return error.what();
    }
}

TEST(CheckWritable, AcceptsAMissingOrAPlainWritableFile) {
    TempDir dir;
    EXPECT_EQ(Refusal(dir.File("none.pdf")), "");
    test::WriteFile(dir.File("old.pdf"), "old");
    EXPECT_EQ(Refusal(dir.File("old.pdf")), "");
    EXPECT_EQ(test::ReadFile(dir.File("old.pdf")), "old");
}

TEST(CheckWritable, RefusesTheOpenInputByAnyName) {
    TempDir dir;
    test::WriteFile(dir.File("in.pdf"), "%PDF-1.4");
    auto input = TFileStream::OpenRead(dir.File("in.pdf"));
    std::filesystem::create_symlink(dir.File("in.pdf"), dir.File("link.pdf"));
    std::filesystem::create_hard_link(dir.File("in.pdf"), dir.File("hard.pdf"));
    for (const std::string& name : {dir.File("in.pdf"), dir.Path().string() + "//./in.pdf",
                                    dir.File("link.pdf"), dir.File("hard.pdf")}) {
        EXPECT_EQ(Refusal(name, input.get()), "このファイルは使用中です。別名で保存してください。");
    }
    test::WriteFile(dir.File("other.pdf"), "x");
    EXPECT_EQ(Refusal(dir.File("other.pdf"), input.get()), "");
}

// Each cause with its own message. Permissions that the super-user ignores are proven through
// tamsel-cli run as another user (CliUnprivilegedTest).
TEST(CheckWritable, SaysWhyForEachCause) {
    TempDir dir;
    test::WriteFile(dir.File("ro.pdf"), "x");
    std::filesystem::permissions(dir.File("ro.pdf"), std::filesystem::perms(0444));
    std::filesystem::create_directory(dir.File("folder.pdf"));
    test::WriteFile(dir.File("plain"), "x");
    const std::pair<std::string, std::string> cases[] = {
        // Refused even for the super-user, whom the system would let write.
        {dir.File("ro.pdf"), "このファイルは読み込み専用です。別名で保存してください。"},
        {dir.File("folder.pdf"),
         "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してください"
         "。"},
        {"/dev/null",
         "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してください"
         "。"},
        {dir.File("missing/out.pdf"),
         "保存先のフォルダーがありません。別の場所に保存してください。"},
        {dir.File("plain/out.pdf"), "保存先のフォルダーがありません。別の場所に保存してください。"},
    };
    for (const auto& [name, message] : cases) EXPECT_EQ(Refusal(name), message) << name;
}

TEST(CheckWritable, RefusesAFileThatAnotherProcessHoldsLocked) {
    TempDir dir;
    const std::string name = dir.File("locked.pdf");
    test::WriteFile(name, "x");
    const std::string locked = "このファイルは使用中です。別名で保存してください。";
    {
        // A reader that denies writing, as another Tamsel showing the file would.
        auto reader = TFileStream::OpenRead(name);
        EXPECT_EQ(Refusal(name), locked);
    }
    EXPECT_EQ(Refusal(name), "");

    // A POSIX record lock held by a child process.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(name.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(Refusal(name), locked);
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_EQ(Refusal(name), "");
}

}  // namespace
}  // namespace tamsel
