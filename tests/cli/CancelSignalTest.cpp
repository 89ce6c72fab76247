// tamsel-cli optimise stopped by a signal in the middle of a --max run: every signal that ends a
// session (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM) cancels every run, removes its temporary
// file and the spool of the standard streams, and ends with 128 + the signal's number; a
// signal ignored from the start (nohup) stays ignored; a reader of the standard output that
// went away ends the program in the same way.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using test::PdfBuilder;
using test::TempDir;

// One page whose contents are 240 streams of 128 KiB of page-description text (30 MB decoded),
// so that --max takes many seconds on it: long enough to be caught in the middle, while each
// stream, the unit between two cancel checks, takes a fraction of a second. Every stream
// differs, so that none is merged away.
const std::string& LargeDocumentPath() {
    static TempDir folder;
    static const std::string path = [] {
        constexpr int kStreams = 240;
        constexpr size_t kStreamBytes = size_t{128} << 10;
        PdfBuilder b;
        std::string contents;
        for (int i = 0; i < kStreams; ++i) contents += std::to_string(4 + i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" +
                           contents + "] >>");
        for (int i = 0; i < kStreams; ++i) {
            std::string text;
            for (unsigned line = 0; text.size() < kStreamBytes; ++line) {
                const unsigned x = (line * 37 + static_cast<unsigned>(i) * 101) % 600;
                const unsigned y = (line * 13 + static_cast<unsigned>(i)) % 780;
                text += std::to_string(x) + " " + std::to_string(y) + " m " +
                        std::to_string(x + 5) + " " + std::to_string(y + line % 7) +
                        " l S % stroke " + std::to_string(line) + "\n";
            }
            b.Stream(4 + i, "", text, true);
        }
        b.XRef("/Root 1 0 R");
        std::string file = folder.File("large.pdf");
        b.Save(file);
        return file;
    }();
    return path;
}

// A one-page document that any run optimises at once.
const std::string& SmallDocumentPath() {
    static TempDir folder;
    static const std::string path = [] {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
            .XRef("/Root 1 0 R");
        std::string file = folder.File("small.pdf");
        b.Save(file);
        return file;
    }();
    return path;
}

std::vector<std::string> CliArgs(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAMSEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Every name under `folder`, relative to it, folders and files alike.
std::vector<std::string> ListTree(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The size of the largest temporary file of a run under `folder`, 0 when there is none.
uintmax_t LargestTemporaryFile(const fs::path& folder) {
    uintmax_t largest = 0;
    std::error_code gone;  // a run may remove its file while the folder is read
    for (const auto& entry : fs::recursive_directory_iterator(folder, gone)) {
        if (entry.path().filename().string().find("tamsel-tmp") != std::string::npos)
            largest = std::max(largest, entry.file_size(gone));
    }
    return largest;
}

// Waits until a run has written 512 KiB to its temporary file somewhere under `folder`, which
// it does only once it compresses streams; false after two minutes.
bool WaitUntilWriting(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (LargestTemporaryFile(folder) >= (uintmax_t{512} << 10)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Where the files of one case go: the output folder, and the child's own TMPDIR, which must be
// empty again at the end.
struct Scene {
    TempDir output;
    TempDir temporary;
    test::ChildOptions Options() const {
        test::ChildOptions options;
        options.environment = {{"TMPDIR", temporary.Path().string()}};
        return options;
    }
};

enum class Form { Batch, StandardStreams };

struct SignalCase {
    const char* name;
    int signal;
    Form form;
};

// The case's name in test listings, not its bytes.
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalDuringMax : public ::testing::TestWithParam<SignalCase> {};

// The signal arrives while a run writes its streams to its temporary file (in the output folder,
// or for the standard streams in the spool under TMPDIR, beside the spooled input), with
// streams in the compression pool.
TEST_P(SignalDuringMax, CancelsCleansUpAndExitsWith128PlusTheSignal) {
    const SignalCase& c = GetParam();
    const std::string& input = LargeDocumentPath();
    Scene scene;
    test::ChildOptions options = scene.Options();
    std::vector<std::string> args = {"optimise", "--max", "--quiet"};
    fs::path watched;
    if (c.form == Form::Batch) {
        // Two files at once, each under its own name.
        for (const char* name : {"a.pdf", "b.pdf"}) {
            fs::create_symlink(input, scene.output.File(std::string("in-") + name));
        }
        fs::create_directory(scene.output.File("out"));
        args.insert(args.end(), {scene.output.File("in-a.pdf"), scene.output.File("in-b.pdf"),
                                 "--output-dir", scene.output.File("out"), "-j", "2"});
        watched = scene.output.File("out");
    } else {
        args.insert(args.end(), {"-", "-o", "-"});
        options.standardInput = input;
        watched = scene.temporary.Path();
    }
    test::Child cli(CliArgs(args), options);
    ASSERT_TRUE(WaitUntilWriting(watched)) << "no run wrote its streams";
    cli.Signal(c.signal);
    const test::ChildResult result = cli.Wait();

    EXPECT_TRUE(result.Exited(128 + c.signal)) << result.Describe();
    EXPECT_EQ(ListTree(scene.temporary.Path()), std::vector<std::string>{});
    if (c.form == Form::Batch) {
        // Neither run can end in the moment the signal takes; no hidden file stays.
        EXPECT_EQ(ListTree(scene.output.File("out")), std::vector<std::string>{});
    } else {
        EXPECT_EQ(result.output, "") << "part of a PDF went to standard output";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EverySignalThatEndsASession, SignalDuringMax,
    ::testing::Values(SignalCase{"HangUpBatch", SIGHUP, Form::Batch},
                      SignalCase{"InterruptBatch", SIGINT, Form::Batch},
                      SignalCase{"QuitBatch", SIGQUIT, Form::Batch},
                      SignalCase{"BrokenPipeBatch", SIGPIPE, Form::Batch},
                      SignalCase{"TerminateBatch", SIGTERM, Form::Batch},
                      SignalCase{"HangUpStandardStreams", SIGHUP, Form::StandardStreams},
                      SignalCase{"InterruptStandardStreams", SIGINT, Form::StandardStreams},
                      SignalCase{"QuitStandardStreams", SIGQUIT, Form::StandardStreams},
                      SignalCase{"BrokenPipeStandardStreams", SIGPIPE, Form::StandardStreams},
                      SignalCase{"TerminateStandardStreams", SIGTERM, Form::StandardStreams}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Started under nohup, a hang-up changes nothing. The input comes through a pipe that the test
// holds open, so that the signal surely arrives while the program reads; then the file follows
// and the run ends and writes its output.
TEST(SignalIgnoredFromTheStart, StaysIgnored) {
    Scene scene;
    const std::string pipe = scene.output.File("input");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    test::ChildOptions options = scene.Options();
    options.ignoredSignals = {SIGHUP};
    options.standardInput = pipe;
    const std::string output = scene.output.File("out.pdf");
    test::Child cli(CliArgs({"optimise", "--quiet", "-", "-o", output}), options);
    {
        std::ofstream writer(pipe, std::ios::binary);  // opens once the child reads
        // The spool folder is made once the signals are set up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ListTree(scene.temporary.Path()).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cli.Signal(SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writer << test::ReadFile(SmallDocumentPath());
    }
    const test::ChildResult result = cli.Wait();
    EXPECT_TRUE(result.Exited(0)) << result.Describe();
    EXPECT_EQ(ListTree(scene.output.Path()), (std::vector<std::string>{"input", "out.pdf"}));
    EXPECT_EQ(ListTree(scene.temporary.Path()), std::vector<std::string>{});
}

// A reader of the standard output that has gone: the first write there raises SIGPIPE, which
// ends the program as the signal sent by hand does. Small inputs: the write, not the run, is
// what is tested.
TEST(ClosedStandardOutput, EndsTheRunsWith141AndLeavesNothing) {
    const std::string& input = SmallDocumentPath();

    {
        SCOPED_TRACE("- -o -: the optimised file cannot be written");
        Scene scene;
        test::ChildOptions options = scene.Options();
        options.standardInput = input;
        options.outputToClosedPipe = true;
        const test::ChildResult result =
            test::RunChild(CliArgs({"optimise", "-", "-o", "-", "--quiet"}), options);
        EXPECT_TRUE(result.Exited(128 + SIGPIPE)) << result.Describe();
        EXPECT_EQ(ListTree(scene.temporary.Path()), std::vector<std::string>{});
    }
    {
        // One file at a time: the first report's line raises the signal, so the first output
        // is complete and the others never start.
        SCOPED_TRACE("--json: the first report cannot be written");
        Scene scene;
        std::vector<std::string> args = {"optimise", "--json", "--quiet", "-j", "1"};
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
            fs::copy_file(input, scene.output.File(std::string("in-") + name));
            args.push_back(scene.output.File(std::string("in-") + name));
        }
        fs::create_directory(scene.output.File("out"));
        args.insert(args.end(), {"--output-dir", scene.output.File("out")});
        test::ChildOptions options = scene.Options();
        options.outputToClosedPipe = true;
        const test::ChildResult result = test::RunChild(CliArgs(args), options);
        EXPECT_TRUE(result.Exited(128 + SIGPIPE)) << result.Describe();
        EXPECT_EQ(ListTree(scene.output.File("out")), std::vector<std::string>{"in-a.pdf"});
        EXPECT_EQ(ListTree(scene.temporary.Path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tamsel
