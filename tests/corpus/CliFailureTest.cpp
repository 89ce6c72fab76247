// tamsel-cli where the file system says no: folders that cannot be written, a full disk, an
// output path that is a folder. Every case must end with exit status 1 and a message, never by
// a signal, and leave no file behind and nothing changed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "HostileInput.h"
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

class CliFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reachable by an unprivileged user, for the cases that need one.
        fs::permissions(root_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        fs::create_directory(inDir_);
        fs::create_directory(outDir_);
        WriteFile(input_, LargeFile());
        before_ = Fingerprint(input_);
    }

    void TearDown() override {
        // So that the folders can be removed by a user other than root as well.
        for (const fs::path& folder : {inDir_, outDir_}) {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }

    ChildResult Optimise(std::vector<std::string> extra, const ChildOptions& options = {}) {
        std::vector<std::string> argv{TAMSEL_CLI_PATH, "optimise", "--quiet", input_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunChild(argv, options);
    }

    // Exit status 1 with a message, the input untouched and nothing new beside it.
    void ExpectRefused(const ChildResult& result) {
        EXPECT_TRUE(result.Exited(1)) << result.Describe();
        EXPECT_NE(result.errors.find_first_not_of(" \n"), std::string::npos)
            << "no message: " << result.Describe();
        EXPECT_TRUE(Fingerprint(input_) == before_) << "the input was changed";
        EXPECT_EQ(Listing(inDir_), std::vector<std::string>{"in.pdf"});
    }

    // Runs as "nobody" when the test runs as root, so that permissions apply; empty when that
    // is needed but impossible.
    std::optional<ChildOptions> Unprivileged() {
        if (::geteuid() != 0) return ChildOptions{};
        std::optional<Nobody> nobody = FindNobody();
        if (!nobody) return std::nullopt;
        ChildOptions options;
        options.user = nobody->uid;
        options.group = nobody->gid;
        return options;
    }

    TempDir root_;
    const fs::path inDir_ = root_.Path() / "in";
    const fs::path outDir_ = root_.Path() / "out";
    const fs::path input_ = inDir_ / "in.pdf";
    FileFingerprint before_;
};

TEST_F(CliFailureTest, SucceedsWithoutLeftovers) {
    const ChildResult result = Optimise({"-o", (outDir_ / "out.pdf").string()});
    EXPECT_TRUE(result.Exited(0)) << result.Describe();
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(Fingerprint(input_) == before_);
}

TEST_F(CliFailureTest, OutputFolderNotWritable) {
    const std::optional<ChildOptions> options = Unprivileged();
    if (!options) GTEST_SKIP() << "running as root without a user 'nobody'";
    fs::permissions(outDir_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ExpectRefused(Optimise({"-o", (outDir_ / "out.pdf").string()}, *options));
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, InputFolderNotWritable) {
    const std::optional<ChildOptions> options = Unprivileged();
    if (!options) GTEST_SKIP() << "running as root without a user 'nobody'";
    fs::permissions(outDir_, fs::perms::all);
    fs::permissions(inDir_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Writing beside the input is refused; writing elsewhere is not hindered.
    ExpectRefused(Optimise({"-o", (inDir_ / "out.pdf").string()}, *options));
    const ChildResult elsewhere = Optimise({"-o", (outDir_ / "out.pdf").string()}, *options);
    EXPECT_TRUE(elsewhere.Exited(0)) << elsewhere.Describe();
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(Listing(inDir_), std::vector<std::string>{"in.pdf"});
}

TEST_F(CliFailureTest, FileSizeLimitReached) {
    ChildOptions options;
    options.fileSizeLimit = 8192;
    ExpectRefused(Optimise({"-o", (outDir_ / "out.pdf").string()}, options));
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, FileSizeLimitReachedWhileReplacing) {
    // With --force, a failed run must leave the file it would have replaced as it was.
    const fs::path existing = outDir_ / "out.pdf";
    WriteFile(existing, "an earlier output");
    const FileFingerprint earlier = Fingerprint(existing);
    ChildOptions options;
    options.fileSizeLimit = 8192;
    ExpectRefused(Optimise({"-o", existing.string(), "--force"}, options));
    EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(Fingerprint(existing) == earlier);
}

// A small file system of its own; only root can mount one, and not in every container.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path& where) : where_(where) {
        fs::create_directory(where_);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

TEST_F(CliFailureTest, DiskFull) {
    const fs::path disk = root_.Path() / "disk";
    SmallFileSystem small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Leave room for a part of the output only.
    WriteFile(disk / "filler", std::string(size_t{40} * 1024, 'x'));
    ExpectRefused(Optimise({"-o", (disk / "out.pdf").string()}));
    EXPECT_EQ(Listing(disk), std::vector<std::string>{"filler"});
}

TEST_F(CliFailureTest, OutputIsAFolder) {
    const fs::path folder = outDir_ / "taken.pdf";
    fs::create_directory(folder);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"-o", folder.string()}, {"-o", folder.string(), "--force"}}) {
        ExpectRefused(Optimise(extra));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(Listing(outDir_), std::vector<std::string>{"taken.pdf"});
    }
}

TEST_F(CliFailureTest, OutputFolderMissing) {
    ExpectRefused(Optimise({"-o", (outDir_ / "missing" / "out.pdf").string()}));
    EXPECT_TRUE(Listing(outDir_).empty());
}

TEST_F(CliFailureTest, InputIsAFolderOrMissing) {
    for (const fs::path& bad : {inDir_, root_.Path() / "nothing.pdf"}) {
        const ChildResult result = RunChild({TAMSEL_CLI_PATH, "optimise", "--quiet", bad.string(),
                                             "-o", (outDir_ / "out.pdf").string()});
        EXPECT_TRUE(result.Exited(1)) << bad << ": " << result.Describe();
        EXPECT_FALSE(result.errors.empty());
        EXPECT_TRUE(Listing(outDir_).empty());
    }
}

}  // namespace
}  // namespace tamsel::test
