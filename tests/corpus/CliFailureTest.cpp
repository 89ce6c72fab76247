// tamsel-cli where the file system says no: folders that cannot be written, a full disk, an
// output path that is a folder. Every case must end with exit status 1 and a message, never by
// a signal, and leave no file behind and nothing changed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "HostileInput.h"
#include "UnprivilegedProgram.h"
#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

namespace fs = std::filesystem;

// A file with 40 KB of stream data, so that any small limit on writing is reached.
std::string LargeFile() {
    std::string data;
    for (int i = 0; data.size() < 40000; ++i) data += std::to_string(i) + " 0 m 10 10 l S\n";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
        .Object(
            4, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream")
        .XRef("/Root 1 0 R");
    return b.Data();
}

// The program under test: the one built beside this test, unless TAMSEL_TEST_CLI names another
// (the run from a private folder below points it at a copy).
std::string CliUnderTest() {
    const char* named = std::getenv("TAMSEL_TEST_CLI");
    return named && *named ? named : TAMSEL_CLI_PATH;
}

constexpr fs::perms kOpenFolder = fs::perms(0755);
constexpr fs::perms kOpenFile = fs::perms(0644);
constexpr fs::perms kAnyWrite =
    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

class CliFailureTest : public ::testing::Test {
  protected:
    void SetUp() override { LayOut(root_.Path()); }

    void TearDown() override {
        // So that the folders can be removed by a user other than root as well.
        for (const fs::path& folder : {inDir_, outDir_}) {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }

    // The input in `folder`/in and an empty `folder`/out. Their modes are set outright: the
    // umask of whoever runs the tests may leave them closed to an unprivileged user.
    void LayOut(const fs::path& folder) {
        inDir_ = folder / "in";
        outDir_ = folder / "out";
        input_ = inDir_ / "in.pdf";
        for (const fs::path& created : {inDir_, outDir_}) {
            fs::create_directory(created);
            fs::permissions(created, kOpenFolder);
        }
        WriteFile(input_, LargeFile());
        fs::permissions(input_, kOpenFile);
        before_ = Fingerprint(input_);
    }

    // A run in Japanese, whose refusals read as the window's.
    ChildResult Optimise(std::vector<std::string> extra, const ChildOptions& options = {}) {
        std::vector<std::string> argv{program_, "optimise", "--quiet", input_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto o = std::find(extra.begin(), extra.end(), "-o");
        output_ = o != extra.end() && o + 1 != extra.end() ? *(o + 1) : "";
        EXPECT_TRUE(LocaleExists(kJapaneseLocale)) << "scripts/deps makes ja_JP.UTF-8";
        return RunChild(argv, InLocale(kJapaneseLocale, options));
    }

    // Exit status 1 with the cause's message about the output, the input untouched and nothing
    // new beside it.
    void ExpectRefused(const ChildResult& result, const char* message) {
        EXPECT_TRUE(result.Exited(1)) << result.Describe();
        EXPECT_EQ(result.errors, output_ + ": " + message + "\n") << result.Describe();
        EXPECT_TRUE(Fingerprint(input_) == before_) << "the input was changed";
        EXPECT_EQ(Listing(inDir_), std::vector<std::string>{"in.pdf"});
    }

    TempDir root_;
    std::string program_ = CliUnderTest();
    fs::path inDir_;
    fs::path outDir_;
    fs::path input_;
    std::string output_;  // the output that the last run named
    FileFingerprint before_;
};

// The cases in which permissions must apply to tamsel-cli. Run by root, the program runs as
// "nobody" from a copy that nobody can reach, on files in the copy's folder, wherever the clone,
// the build and TMPDIR are.
class CliUnprivilegedTest : public CliFailureTest {
  protected:
    void SetUp() override {
        if (!unprivileged_.Unavailable().empty()) GTEST_SKIP() << unprivileged_.Unavailable();
        LayOut(unprivileged_.Folder());
        program_ = unprivileged_.Program();
    }

    ChildResult OptimiseUnprivileged(std::vector<std::string> extra) {
        return Optimise(std::move(extra), unprivileged_.Options());
    }

    UnprivilegedProgram unprivileged_{CliUnderTest(), {"--help"}};
};

TEST_F(CliFailureTest, SucceedsWithoutLeftovers) {
    const ChildResult result = Optimise({"-o", (outDir_ / "out.pdf").string()});
    EXPECT_TRUE(result.Exited(0)) << result.Describe();
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(Fingerprint(input_) == before_);
}

constexpr const char kNoPermission[] =
    "保存先に書き込む権限がありません。別の場所に保存してください。";
constexpr const char kDiskFull[] =
    "保存先のディスクかファイルサイズの上限がいっぱいです。空きを作るか、別の場所に保存してください"
    "。";

TEST_F(CliUnprivilegedTest, OutputFolderNotWritable) {
    fs::permissions(outDir_, kAnyWrite, fs::perm_options::remove);
    ExpectRefused(OptimiseUnprivileged({"-o", (outDir_ / "out.pdf").string()}), kNoPermission);
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliUnprivilegedTest, ExistingOutputOfAnotherUser) {
    // Writable by its owner only, who is not the user: no permission, not "read-only".
    const fs::path theirs = outDir_ / "theirs.pdf";
    WriteFile(theirs, "someone else's");
    fs::permissions(theirs, fs::perms(0644));
    fs::permissions(outDir_, fs::perms::all);
    ExpectRefused(OptimiseUnprivileged({"-o", theirs.string(), "--force"}), kNoPermission);
    EXPECT_EQ(ReadFile(theirs), "someone else's");
}

TEST_F(CliUnprivilegedTest, InputFolderNotWritable) {
    fs::permissions(outDir_, fs::perms::all);
    fs::permissions(inDir_, kAnyWrite, fs::perm_options::remove);
    // Writing beside the input is refused; writing elsewhere is not hindered.
    ExpectRefused(OptimiseUnprivileged({"-o", (inDir_ / "out.pdf").string()}), kNoPermission);
    const ChildResult elsewhere = OptimiseUnprivileged({"-o", (outDir_ / "out.pdf").string()});
    EXPECT_TRUE(elsewhere.Exited(0)) << elsewhere.Describe();
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(Listing(inDir_), std::vector<std::string>{"in.pdf"});
}

TEST_F(CliFailureTest, FileSizeLimitReached) {
    ChildOptions options;
    options.fileSizeLimit = 8192;
    ExpectRefused(Optimise({"-o", (outDir_ / "out.pdf").string()}, options), kDiskFull);
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, FileSizeLimitOfTheShell) {
    // As a user meets the limit: set by the shell, which leaves SIGXFSZ at its default action.
    output_ = (outDir_ / "out.pdf").string();
    const ChildResult result =
        RunChild({"/bin/sh", "-c", "ulimit -f 8; exec \"$0\" \"$@\"", program_, "optimise",
                  "--quiet", input_.string(), "-o", output_},
                 InLocale(kJapaneseLocale, {}));
    ExpectRefused(result, kDiskFull);
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, FileSizeLimitReachedWhileReplacing) {
    // With --force, a failed run must leave the file it would have replaced as it was.
    const fs::path existing = outDir_ / "out.pdf";
    WriteFile(existing, "an earlier output");
    const FileFingerprint earlier = Fingerprint(existing);
    ChildOptions options;
    options.fileSizeLimit = 8192;
    ExpectRefused(Optimise({"-o", existing.string(), "--force"}, options), kDiskFull);
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(Fingerprint(existing) == earlier);
}

// A small file system of its own; only root can mount one, and not in every container.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path& where) : where_(where) {
        fs::create_directory(where_);
        if (::geteuid() != 0) {
            unavailable_ = "only root may mount the small tmpfs that stands for a full disk";
        } else if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            unavailable_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
                           "); containers often forbid it";
        }
    }
    ~SmallFileSystem() {
        if (unavailable_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Why there is none, for the skip message; empty when it is mounted.
    const std::string& Unavailable() const { return unavailable_; }

  private:
    fs::path where_;
    std::string unavailable_;
};

TEST_F(CliFailureTest, DiskFull) {
    const fs::path disk = root_.Path() / "disk";
    SmallFileSystem small(disk);
    if (!small.Unavailable().empty()) GTEST_SKIP() << small.Unavailable();
    // Leave room for a part of the output only.
    WriteFile(disk / "filler", std::string(size_t{40} * 1024, 'x'));
    ExpectRefused(Optimise({"-o", (disk / "out.pdf").string()}), kDiskFull);
    EXPECT_EQ(Listing(disk), std::vector<std::string>{"filler"});
}

TEST_F(CliFailureTest, OutputIsAFolder) {
    const fs::path folder = outDir_ / "taken.pdf";
    fs::create_directory(folder);
    // Refused at once for what it is, not sent to --force, which could not help.
    const std::vector<std::string> cases[] = {{"-o", folder.string()},
                                              {"-o", folder.string(), "--force"},
                                              {"-o", folder.string(), "--skip-existing"}};
    for (const auto& extra : cases) {
        ExpectRefused(Optimise(extra),
                      "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存"
                      "してください。");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"taken.pdf"});
    }
}

TEST_F(CliFailureTest, OutputFolderMissing) {
    ExpectRefused(Optimise({"-o", (outDir_ / "missing" / "out.pdf").string()}),
                  "保存先のフォルダーがありません。別の場所に保存してください。");
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, InputIsAFolderOrMissing) {
    for (const fs::path& bad : {inDir_, root_.Path() / "nothing.pdf"}) {
        const ChildResult result = RunChild(
            {program_, "optimise", "--quiet", bad.string(), "-o", (outDir_ / "out.pdf").string()});
        EXPECT_TRUE(result.Exited(1)) << bad << ": " << result.Describe();
        EXPECT_FALSE(result.errors.empty());
        EXPECT_TRUE(Listing(outDir_).empty());
    }
}

// The names of the cases in `suite` that this program holds.
std::vector<std::string> CaseNames(const std::string& suite) {
    std::vector<std::string> names;
    const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < program.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& cases = *program.GetTestSuite(i);
        if (cases.name() != suite) continue;
        for (int j = 0; j < cases.total_test_count(); ++j) {
            names.emplace_back(cases.GetTestInfo(j)->name());
        }
    }
    return names;
}

// What gtest prints for a skipped case. CTest takes it anywhere in a test's output for a skip,
// so a failure that quotes it, even in the text of a check, would count as skipped: the nested
// output is shown changed, and the checks name the constant.
const std::string kSkipMarker = "[  SKIPPED ]";

// The output of a nested test program, as this one's messages show it.
std::string Shown(const std::string& nestedOutput) {
    std::string shown = nestedOutput;
    for (size_t at = shown.find(kSkipMarker); at != std::string::npos;
         at = shown.find(kSkipMarker, at)) {
        shown.replace(at, kSkipMarker.size(), "[ (skipped) ]");
    }
    return shown;
}

// A folder that only its owner may enter (mode 0700, as mkdtemp makes it), beside `program`:
// programs can start there, as they may not when TMPDIR is on a file system mounted noexec.
// Removed with its contents at the end; empty when it cannot be made.
class PrivateFolder {
  public:
    explicit PrivateFolder(const fs::path& program) {
        std::string pattern = (program.parent_path() / "private-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// The unprivileged cases as they run from a clone kept in a folder that only its owner may
// enter (root's home, any folder that mktemp -d makes): this test program, tamsel-cli, the
// working folder and TMPDIR all inside such a folder. They must run and pass there, not skip.
TEST(CliFromPrivateFolder, UnprivilegedCasesPass) {
    {
        const UnprivilegedProgram here(CliUnderTest(), {"--help"});
        if (!here.Unavailable().empty()) GTEST_SKIP() << here.Unavailable();
    }
    const std::vector<std::string> cases = CaseNames("CliUnprivilegedTest");
    ASSERT_FALSE(cases.empty());

    const fs::path self = fs::read_symlink("/proc/self/exe");
    const PrivateFolder owned(self);
    if (owned.Path().empty()) {
        GTEST_SKIP() << "this user may not create a folder beside " << self
                     << ", where the copies could start";
    }
    ASSERT_EQ(fs::status(owned.Path()).permissions(), fs::perms::owner_all);
    const fs::path build = owned.Path() / "build";
    const fs::path temporary = owned.Path() / "tmp";
    fs::create_directory(build);
    fs::create_directory(temporary);
    const fs::path test = build / self.filename();
    const fs::path cli = build / "tamsel-cli";
    fs::copy_file(self, test);
    fs::copy_file(CliUnderTest(), cli);
    // The catalogues of messages go along: the program looks for them beside itself.
    const fs::path catalogues = fs::path(CliUnderTest()).parent_path() / "locale";
    if (fs::is_directory(catalogues)) {
        fs::copy(catalogues, build / "locale", fs::copy_options::recursive);
    }

    ChildOptions options;
    options.workingDirectory = build.string();
    options.environment = {{"TMPDIR", temporary.string()}, {"TAMSEL_TEST_CLI", cli.string()}};
    const ChildResult run =
        RunChild({test.string(), "--gtest_filter=CliUnprivilegedTest.*"}, options);
    EXPECT_TRUE(run.Exited(0)) << Shown(run.Describe());
    EXPECT_EQ(run.output.find(kSkipMarker), std::string::npos) << Shown(run.output);
    for (const std::string& name : cases) {
        EXPECT_NE(run.output.find("[       OK ] CliUnprivilegedTest." + name + " "),
                  std::string::npos)
            << name << " did not pass:\n"
            << Shown(run.output);
    }
}

}  // namespace
}  // namespace tamsel::test
