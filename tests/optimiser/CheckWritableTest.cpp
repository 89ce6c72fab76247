/*
 * Tests CheckWritable, which either returns or throws EFCreateError with a message saying why an
 * output name is refused. The Refusal helper turns that outcome into a string, empty when the name
 * is accepted, so each test compares messages directly. The tests cover these cases: a missing
 * file or a plain writable file is accepted and left untouched; the open input is refused under
 * every name that reaches it; read-only files, non-files and absent folders each get their own
 * message; a file held by an open reader or by another process's lock is refused until it is
 * released.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <utility>

#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::TempDir;

// The message CheckWritable raises for `name`, or "" when it returns.
std::string Refusal(const std::string& name, const TFileStream* input = nullptr) {
    // Only EFCreateError is caught, so any other exception leaves the test and fails it.
    try {
        CheckWritable(name, input);
        return "";
    } catch (const EFCreateError& error) {
        return test::Told(error);
    }
}

TEST(CheckWritable, AcceptsAMissingOrAPlainWritableFile) {
    TempDir dir;
    EXPECT_EQ(Refusal(dir.File("none.pdf")), "");
    test::WriteFile(dir.File("old.pdf"), "old");
    EXPECT_EQ(Refusal(dir.File("old.pdf")), "");
    // The check must not write to the file, so the old contents are still there afterwards.
    EXPECT_EQ(test::ReadFile(dir.File("old.pdf")), "old");
}

TEST(CheckWritable, RefusesTheOpenInputByAnyName) {
    TempDir dir;
    test::WriteFile(dir.File("in.pdf"), "%PDF-1.4");
    auto input = TFileStream::OpenRead(dir.File("in.pdf"));
    std::filesystem::create_symlink(dir.File("in.pdf"), dir.File("link.pdf"));
    std::filesystem::create_hard_link(dir.File("in.pdf"), dir.File("hard.pdf"));
    // Every name here reaches the one input file: its plain path, a spelling with a doubled slash
    // and a dot, a symbolic link and a hard link. All of them must get the same refusal.
    for (const std::string& name : {dir.File("in.pdf"), dir.Path().string() + "//./in.pdf",
                                    dir.File("link.pdf"), dir.File("hard.pdf")}) {
        EXPECT_EQ(Refusal(name, input.get()),
                  "出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。別名で保存し"
                  "てください。");
    }
    test::WriteFile(dir.File("other.pdf"), "x");
    // Another file in the same folder is still accepted while the input stays open, so the refusal
    // is about the file, not its folder.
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
    // The reader is closed at the end of the block above, and after that the same name is accepted
    // again.
    EXPECT_EQ(Refusal(name), "");

    // A POSIX record lock (fcntl, as lockf takes it) held by another process.
    test::Child holder({"python3", "-c",
                        "import fcntl, sys, time\n"
                        "f = open(sys.argv[1], 'r+')\n"
                        "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                        "print('locked', flush=True)\n"
                        "time.sleep(600)\n",
                        name});
    // The child prints "locked" only after lockf succeeds. Polling for that line, for up to 30
    // seconds, makes sure the lock is already held before CheckWritable is asked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (holder.OutputSoFar().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(holder.OutputSoFar(), "locked\n");
    EXPECT_EQ(Refusal(name), locked);
    // A POSIX record lock ends with the process that holds it, so once SIGTERM ends the holder,
    // the name must be accepted again.
    holder.Signal(SIGTERM);
    EXPECT_EQ(holder.Wait().signal, SIGTERM);
    EXPECT_EQ(Refusal(name), "");
}

}  // namespace
}  // namespace tamsel
