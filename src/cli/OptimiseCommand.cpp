/*
 * Runs the optimise subcommand over a batch of PDF files. It gathers the inputs and their outputs,
 * refuses outputs that collide, then lets worker threads take files in turn from a shared counter.
 * Each worker analyses and optimises its file through OptimiseFile into its own FileOutcome, and
 * OrderedPrinter writes the outcomes in input order as they finish. A file read from "-" is
 * spooled before work starts, and a result for "-" is copied to standard output only after every
 * worker has joined. A summary of counts follows for batches of more than one file.
 */
#include "cli/OptimiseCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include <optional>
#include <thread>
#include "cli/Password.h"

#include "analysis/PDFAnalyst.h"
#include "cli/BatchSource.h"
#include "cli/BatchSummary.h"
#include "cli/CancelSignals.h"
#include "cli/DamageAdvice.h"
#include "cli/OptimiseCommandProgress.h"
#include "cli/ParserTexts.h"
#include "cli/StandardStreams.h"
#include "cli/Translate.h"
#include "optimiser/CompressionPool.h"
#include "optimiser/Tamsel.h"
#include "optimiser/TamselReport.h"
#include "platform/Exceptions.h"

namespace fs = std::filesystem;

namespace tamsel::cli {

namespace {

using Json = nlohmann::ordered_json;

// What became of one input.
struct FileOutcome {
    std::string input;  // the names shown ("-" for the standard streams)
    std::string output;
    std::string inputPath;  // where the bytes are
    std::string outputPath;
    // ok is true for a finished run and for a skipped output; a cancelled or failed file leaves it
    // false.
    bool ok = false;
    bool skipped = false;
    bool cancelled = false;
    std::string error;              // why the file was refused or failed; empty otherwise
    bool errorAboutOutput = false;  // the error names the output, not the input
    // Stays as default-constructed when no run took place, and ToJson still reads its counters.
    TCleanResult result;
    // Set only once the input was analysed; until then the JSON has null.
    std::optional<int64_t> xrefSectionsRemoved;
    std::optional<int64_t> inputSize;
    std::optional<int64_t> outputSize;
    // Measured by the worker around the whole file, checks included.
    double seconds = 0;
    std::vector<std::string> report;  // the window's report lines
};

// Any error, a missing file among them, gives no size rather than an exception.
std::optional<int64_t> FileSize(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? std::nullopt : std::optional<int64_t>(static_cast<int64_t>(size));
}

bool Exists(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing; a path
    // that cannot be examined counts as absent.
    return fs::exists(fs::symlink_status(path, error));
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    // Follows links, so a link to a folder is a folder.
    return fs::is_directory(path, error);
}

void RefuseOutput(FileOutcome& outcome, std::string error) {
    outcome.error = std::move(error);
    outcome.errorAboutOutput = true;
}

// A file's identity, so that different spellings of one file compare equal.
std::optional<std::pair<dev_t, ino_t>> Identity(const std::string& path) {
    struct stat file {};
    // stat follows links, so a link and its target share one identity; a path that does not exist
    // has none.
    if (::stat(path.c_str(), &file) != 0) return std::nullopt;
    return std::pair{file.st_dev, file.st_ino};
}

// One input from start to end: checks, analysis, the run and its report.
void OptimiseFile(FileOutcome& outcome, const OptimiseOptions& options, PasswordPrompt& prompt,
                  const std::shared_ptr<TCompressionPool>& pool, ProgressBoard::Slot& progress) {
    const bool force = options.Force;
    outcome.inputSize = FileSize(outcome.inputPath);
    // No option makes a folder a place for a file: say so before offering --force.
    if (IsFolder(outcome.outputPath)) {
        RefuseOutput(outcome, Render(TMessage{TMessageId::NotAFile, {}, 0}));
        return;
    }
    if (options.SkipExisting && Exists(outcome.outputPath)) {
        // A skipped file counts as ok, so skipping alone keeps the exit status at 0. Its size is
        // that of the existing output.
        outcome.skipped = outcome.ok = true;
        outcome.outputSize = FileSize(outcome.outputPath);
        outcome.report = {Tr("{1} exists; skipped", {outcome.output})};
        return;
    }
    // --skip-existing is checked first, so with both it and --force an existing output is left
    // alone.
    if (!force && Exists(outcome.outputPath)) {
        RefuseOutput(outcome, Tr("exists; use --force to replace it"));
        return;
    }
    TPDFAnalyst analyst;
    try {
        // Found and listed files keep their folders below the output folder.
        if (!options.OutputDir.empty()) {
            // Inside the try: a folder that cannot be made is caught by the general handler and
            // reported under the input's name.
            fs::create_directories(fs::path(outcome.outputPath).parent_path());
        }
        prompt.Load(analyst, outcome.inputPath, {options.Password, options.Repair});
    } catch (const EDamagedFile& damage) {
        outcome.error = DamageMessage(damage, options.Repair);
        return;
    } catch (const std::exception& error) {
        outcome.error = Describe(error);
        return;
    }
    // One fewer than the sections read, never below zero: 3 sections give 2, and none give 0.
    outcome.xrefSectionsRemoved =
        std::max<int64_t>(0, static_cast<int64_t>(analyst.XRefList.size()) - 1);
    TTamsel tamsel;
    tamsel.ObjectStreams = options.ObjectStreams;
    tamsel.MaxCompression = options.Max;
    tamsel.BaselineJpeg = options.BaselineJpeg;
    tamsel.AllowSigned = options.AllowSigned;
    tamsel.KeepMetadata = options.KeepMetadata;
    tamsel.Decrypt = options.Decrypt;
    tamsel.KeepFonts = options.KeepFonts;
    tamsel.Images = LossySettingsOf(options.Images, options.ImagePpi, options.JpegQuality);
    tamsel.Linearize = options.Linearize;
    // Null unless the run is staged, as decided in RunOptimise.
    tamsel.CompressionPool = pool;
    try {
        // The callback is always given: without one a run never looks at the cancel state.
        tamsel.Execute(
            &analyst, outcome.outputPath, &CancelSignals::Flag(),
            [&progress](int32_t, int32_t, int32_t position, bool) {
                // Only the position is passed on; the other arguments are ignored here.
                progress.SetPosition(position);
            },
            &progress, outcome.result);
    } catch (const EDamagedFile& damage) {
        outcome.error = DamageMessage(damage, options.Repair);
        return;
    } catch (const EFCreateError& error) {
        RefuseOutput(outcome, Describe(error));
        return;
    } catch (const EWriteError& error) {
        RefuseOutput(outcome, Describe(error));
        return;
    } catch (const std::exception& error) {
        outcome.error = Describe(error);
        return;
    }
    outcome.cancelled = outcome.result.Cancelled;
    // A cancelled run is not ok, and its output is not measured.
    outcome.ok = !outcome.cancelled;
    if (outcome.ok) outcome.outputSize = FileSize(outcome.outputPath);
    // The names shown, so that standard input reads "-", not its spool file.
    for (const TMessage& line :
         CleanReport(outcome.result, outcome.input, outcome.output, analyst.XRefList.size())) {
        outcome.report.push_back(Render(line));
    }
}

// Outputs that two inputs share, or that name an input, are refused before anything runs.
void RefuseCollidingOutputs(std::vector<FileOutcome>& outcomes) {
    // Inputs that cannot be stat'ed are left out of the map. Of two inputs with one identity, the
    // first name is kept.
    std::map<std::pair<dev_t, ino_t>, std::string> inputs;
    for (const FileOutcome& outcome : outcomes) {
        if (auto id = Identity(outcome.inputPath)) inputs.emplace(*id, outcome.input);
    }
    std::map<std::string, std::string> claimed;  // output path as written -> its input
    for (FileOutcome& outcome : outcomes) {
        // Outcomes already refused claim no output.
        if (!outcome.error.empty()) continue;
        // Absolute and lexically normal, so "./out.pdf" and "dir/../out.pdf" give one key. Links
        // are not resolved here, only by the identity check below.
        const std::string key = fs::absolute(outcome.outputPath).lexically_normal().string();
        auto [it, fresh] = claimed.emplace(key, outcome.input);
        // The first input to claim a path keeps it: with inputs a.pdf and b.pdf both writing
        // out.pdf, b.pdf is refused as already the output of a.pdf.
        if (!fresh) {
            RefuseOutput(outcome, Tr("already the output of {1}", {it->second}));
            continue;
        }
        // An output that does not exist yet has no identity and passes.
        const auto id = Identity(outcome.outputPath);
        // Compared by identity, so that a symbolic link or "./" to the input is caught too.
        if (id && inputs.count(*id)) {
            RefuseOutput(outcome, Render(TMessage{TMessageId::OverwritesInput, {}, 0}));
        }
    }
}

std::string Dump(const Json& json) {
    // One line per object, with invalid UTF-8 replaced rather than thrown on.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ToJson(const FileOutcome& outcome) {
    auto number = [](const std::optional<int64_t>& value) {
        return value ? Json(*value) : Json(nullptr);
    };
    // sizeDecrease is given only for a run that wrote output; a skipped or failed file has null.
    const bool ran = outcome.ok && !outcome.skipped;
    // A negative UnusedObjects count, and an SSIM when no image was re-encoded, both go out as
    // null.
    return Json{
        {"file", outcome.input},
        {"output", outcome.output},
        {"ok", outcome.ok},
        {"error", outcome.error.empty() ? Json(nullptr) : Json(outcome.error)},
        {"cancelled", outcome.cancelled},
        {"metadataRemoved", outcome.result.MetadataRemoved},
        {"unusedObjects",
         outcome.result.UnusedObjects < 0 ? Json(nullptr) : Json(outcome.result.UnusedObjects)},
        {"xrefSectionsRemoved", number(outcome.xrefSectionsRemoved)},
        {"inputSize", number(outcome.inputSize)},
        {"outputSize", number(outcome.outputSize)},
        {"sizeDecrease", ran ? Json(outcome.result.SizeDecrease) : Json(nullptr)},
        {"seconds", outcome.seconds},
        {"streamsRecompressed", outcome.result.StreamsRecompressed},
        {"duplicatesMerged", outcome.result.DuplicatesMerged},
        {"bytesSavedByCompression", outcome.result.BytesSavedByCompression},
        {"fontsConverted", outcome.result.FontsConverted},
        {"bytesSavedByFonts", outcome.result.BytesSavedByFonts},
        {"imagesRecompressed", outcome.result.ImagesRecompressed},
        {"bytesSavedByImages", outcome.result.BytesSavedByImages},
        {"objectsKeptUnchanged", KeptUnchanged(outcome.result)},
        {"images", std::string(ImageModeName(outcome.result.ImageMode))},
        {"imagesResampled", outcome.result.ImagesResampled},
        {"imagesReencoded", outcome.result.ImagesReencoded},
        {"bytesSavedByLossyImages", outcome.result.BytesSavedByLossyImages},
        {"lowestImageSSIM",
         outcome.result.ImagesReencoded > 0 ? Json(outcome.result.LowestImageSsim) : Json(nullptr)},
        {"imagesLeft", outcome.result.ImagesLeft},
        {"encrypted", outcome.result.Encrypted},
        {"linearized", outcome.result.Linearized},
        {"repaired", outcome.result.Repaired},
    };
}

// Writes each outcome once it and every one before it are done, so that the output keeps the
// order of the inputs whatever order the runs end in.
class OrderedPrinter {
  public:
    OrderedPrinter(const OptimiseOptions& options, std::vector<FileOutcome>& outcomes,
                   std::ostream& out, std::ostream& err, ProgressBoard& board)
        : options_(options),
          outcomes_(outcomes),
          out_(out),
          err_(err),
          board_(board),
          done_(outcomes.size(), false) {}

    // Called by each worker when outcome `index` is finished. The mutex lets only one call at a
    // time change the flags and write, and the writes run inside board_.Print.
    void Done(size_t index) {
        std::lock_guard lock(mutex_);
        done_[index] = true;
        board_.Print([this] {
            // Writes the run of finished outcomes from next_. With four files and file 2 done
            // first, nothing is written; when 0 ends, 0 is written; when 1 ends, 1 and 2 are
            // written and next_ becomes 3.
            for (; next_ < done_.size() && done_[next_]; ++next_) {
                Write(outcomes_[next_]);
                // Printed reports are not needed again; a batch of millions keeps only counts.
                std::vector<std::string>().swap(outcomes_[next_].report);
            }
        });
    }

  private:
    void Write(const FileOutcome& outcome) {
        // The error line names the output when the error is about it, otherwise the input.
        if (!outcome.error.empty()) {
            err_ << (outcome.errorAboutOutput ? outcome.output : outcome.input) << ": "
                 << outcome.error << "\n";
        }
        if (options_.Json) {
            // The JSON lines keep their keys: a skipped file's line is ok without a size
            // decrease, and the note on standard error says why.
            if (outcome.skipped) err_ << outcome.input << ": " << outcome.report.front() << "\n";
            out_ << Dump(ToJson(outcome)) << "\n";
        } else if (!outcome.report.empty()) {
            // The file's name heads its report only in a batch of more than one.
            if (outcomes_.size() > 1) out_ << outcome.input << "\n";
            for (const std::string& line : outcome.report) out_ << line << "\n";
        }
        // Flushed after each outcome, so that each report shows as soon as its turn in the order
        // comes.
        out_.flush();
        err_.flush();
    }

    const OptimiseOptions& options_;
    std::vector<FileOutcome>& outcomes_;
    std::ostream& out_;
    std::ostream& err_;
    ProgressBoard& board_;
    std::mutex mutex_;
    std::vector<bool> done_;
    size_t next_ = 0;
};

BatchSummary Summarise(const std::vector<FileOutcome>& outcomes, double seconds) {
    BatchSummary summary;
    summary.seconds = seconds;
    for (const FileOutcome& outcome : outcomes) {
        // Skipped is tested before ok, since skipped files are ok too. A missing size for an
        // optimised file adds 0.
        if (outcome.skipped) {
            ++summary.skipped;
        } else if (outcome.ok) {
            ++summary.optimised;
            summary.bytesBefore += outcome.inputSize.value_or(0);
            summary.bytesAfter += outcome.outputSize.value_or(0);
        } else if (outcome.cancelled) {
            ++summary.cancelled;
        } else {
            ++summary.failed;
        }
    }
    return summary;
}

}  // namespace

// Returns 2 for a usage problem and the cancel status when cancelled. It returns 1 when any file
// failed or the reports could not be written, 0 otherwise.
int RunOptimise(const OptimiseOptions& options, std::ostream& out, std::ostream& err,
                bool errIsTerminal) {
    const auto batchStart = std::chrono::steady_clock::now();
    if (const std::string problem = BatchUsageProblem(options); !problem.empty()) {
        err << "tamsel-cli: " << problem << "\n";
        return 2;
    }
    std::vector<BatchItem> items;
    try {
        items = CollectBatch(options, std::cin);
    } catch (const BatchSourceError& error) {
        err << "tamsel-cli: " << error.what() << "\n";
        return 2;
    }
    // -o needs exactly one input. This is checked after collection, since -r and --files-from
    // decide how many items there are.
    if (!options.Output.empty() && items.size() != 1) {
        err << "tamsel-cli: " << Tr("-o takes exactly one input; use --output-dir for several")
            << "\n";
        return 2;
    }

    std::vector<FileOutcome> outcomes(items.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // Names and paths start equal; only "-" gets a different path below.
        outcomes[i].input = outcomes[i].inputPath = items[i].input;
        outcomes[i].output = outcomes[i].outputPath = items[i].output;
        // A problem found while collecting stays on the outcome, and the file is not run but is
        // still reported.
        outcomes[i].error = items[i].error;
    }
    CancelSignals signals;
    // "-" is allowed with -o only, so a batch that uses the standard streams has one file.
    std::optional<SpoolFolder> spool;
    if (UsesStandardStreams(options)) {
        FileOutcome& only = outcomes.front();
        spool.emplace();
        // Standard input is copied to the spool before any work, since the runs load the input
        // from a path.
        if (only.input == "-") {
            only.inputPath = spool->File("input.pdf");
            // A spool that does not complete ends the run with the cancel exit status.
            if (!SpoolDescriptor(STDIN_FILENO, only.inputPath, CancelSignals::Flag())) {
                return CancelSignals::ExitStatus();
            }
        }
        // Standard output is written to a spool file first and copied out after the run.
        if (only.output == "-") only.outputPath = spool->File("output.pdf");
    }
    // Runs after the spool paths are set, so the identities compared are those of the files
    // actually read and written.
    RefuseCollidingOutputs(outcomes);
    // In a pipeline the PDF file alone goes to standard output.
    std::ostream& reports = options.Output == "-" ? err : out;

    // hardware_concurrency may report 0, so at least one core is assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more workers than files: 8 cores and 3 files give 3 workers, and -j 2 gives 2. With no
    // files there are none, and work(0) then finds nothing.
    const size_t workers =
        std::min<size_t>(options.Jobs == 0 ? cores : options.Jobs, outcomes.size());
    // One pool of compression threads, one per core, for every file of the batch: -j sets how
    // many files are read and written at once, the cores how many streams are compressed.
    const bool staged = options.Max || options.Images != TImageMode::Lossless;
    // Without --max or lossy images no pool is made, and the runs get null.
    const auto pool = staged ? std::make_shared<TCompressionPool>(cores) : nullptr;
    // The progress display is enabled only when standard error is a terminal and --quiet is
    // absent.
    ProgressBoard board(err, errIsTerminal && !options.Quiet, outcomes.size(), workers);
    OrderedPrinter printer(options, outcomes, reports, err, board);

    // The password question is asked through board.Print, the same call that the reports go
    // through.
    PasswordPrompt prompt(options.AskPassword,
                          [&board](const std::function<void()>& ask) { board.Print(ask); });
    std::atomic<size_t> nextFile{0};
    auto work = [&](size_t worker) {
        // fetch_add hands out each index exactly once across all workers.
        for (size_t i; (i = nextFile.fetch_add(1)) < outcomes.size();) {
            FileOutcome& outcome = outcomes[i];
            const auto start = std::chrono::steady_clock::now();
            // Once cancelled, the files left are marked cancelled without running. They still pass
            // through Done, so the printing order holds.
            if (CancelSignals::Flag()) {
                outcome.cancelled = true;
            } else if (outcome.error.empty()) {
                ProgressBoard::Slot& slot = board.Begin(worker, outcome.input, options.Max);
                OptimiseFile(outcome, options, prompt, pool, slot);
                board.End(worker, outcome.ok);
            }
            outcome.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printer.Done(i);
        }
    };
    std::vector<std::thread> threads;
    // Worker 0 is this thread; the others are started first and joined after it finishes.
    for (size_t worker = 1; worker < workers; ++worker) threads.emplace_back(work, worker);
    work(0);
    for (std::thread& thread : threads) thread.join();

    // The counts summary is only for batches of more than one file, and always goes to standard
    // error.
    if (outcomes.size() > 1) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - batchStart;
        err << FormatSummary(Summarise(outcomes, seconds.count())) << "\n";
    }
    // A closed standard output or error (SIGPIPE) while reports were written cancels too.
    if (CancelSignals::Flag()) return CancelSignals::ExitStatus();
    // The spooled output is copied to standard output only for a file that was optimised, and only
    // after every worker ended.
    if (options.Output == "-" && outcomes.front().ok &&
        !CopyFileTo(outcomes.front().outputPath, out, CancelSignals::Flag())) {
        return CancelSignals::ExitStatus();
    }
    // With SIGPIPE ignored from the start, a closed standard output is an error like others.
    if (!reports) {
        err << "tamsel-cli: " << Tr("cannot write the reports to standard output") << "\n";
        return 1;
    }
    // Skipped files count as ok here.
    const bool allOk = std::all_of(outcomes.begin(), outcomes.end(),
                                   [](const FileOutcome& outcome) { return outcome.ok; });
    return allOk ? 0 : 1;
}

void AddOptimiseCommand(CLI::App& app, int& exitStatus) {
    // Held in a shared pointer by the flag and run callbacks, so the options outlive this
    // function.
    auto options = std::make_shared<OptimiseOptions>();
    CLI::App* optimise = app.add_subcommand(
        "optimise", Tr("Write a smaller copy of each PDF file and print what was removed."));
    UseOurParserTexts(*optimise);
    optimise
        ->add_option("INPUT", options->Inputs,
                     Tr("PDF files to optimise (folders with -r, - for standard input)"))
        ->type_name(Tr("FILE"));
    optimise->add_option("-o,--output", options->Output, Tr("Output file (one input only)"))
        ->type_name(Tr("FILE"));
    optimise
        ->add_option("--output-dir", options->OutputDir,
                     Tr("Folder for the outputs: named as their inputs, found files (-r) and "
                        "listed files (--files-from) under their relative paths"))
        ->type_name(Tr("FOLDER"))
        ->check(ExistingFolder());
    optimise->add_flag("--force", options->Force, Tr("Replace existing output files"));
    optimise->add_option("-j,--jobs", options->Jobs, Tr("Files optimised at once (default: cores)"))
        ->type_name(Tr("N"))
        ->check(PositiveCount());
    optimise->add_flag("--quiet", options->Quiet, Tr("No progress bar"));
    optimise->add_flag("--json", options->Json, Tr("One JSON object per file and line"));
    optimise
        ->add_option("--object-streams", options->ObjectStreams,
                     Tr("preserve (default): object streams when the input has them; generate: "
                        "always; disable: never, a classic cross-reference table"))
        ->type_name(Tr("MODE"))
        ->transform(OneOf({{"preserve", static_cast<int>(TObjectStreamMode::Preserve)},
                           {"generate", static_cast<int>(TObjectStreamMode::Generate)},
                           {"disable", static_cast<int>(TObjectStreamMode::Disable)}}));
    optimise->add_flag("-r,--recursive", options->Recursive,
                       Tr("Optimise every PDF file under the folders given, into the same "
                          "relative paths under --output-dir"));
    optimise
        ->add_option("--files-from", options->FilesFrom,
                     Tr("Read the inputs from this list, one per line (- for standard input)"))
        ->type_name(Tr("FILE"));
    optimise->add_flag("-0,--null", options->NullSeparated,
                       Tr("The names in --files-from end with NUL (find -print0)"));
    optimise->add_flag("--skip-existing", options->SkipExisting,
                       Tr("Leave existing outputs alone and report them as skipped"));
    optimise->add_flag("--max", options->Max,
                       Tr("The smallest output: only what the document reaches, object streams, "
                          "streams compressed anew, equal objects written once"));
    // Both given is a usage error, told in our words rather than the parser's.
    auto linearize = [options](TLinearizeMode mode) {
        // Set once a mode other than Preserve is already there and differs from the new one:
        // --linearize then --no-linearize sets it, while the same flag twice does not.
        options->LinearizeBoth |=
            options->Linearize != TLinearizeMode::Preserve && options->Linearize != mode;
        options->Linearize = mode;
    };
    optimise->add_flag_callback(
        "--linearize", [linearize] { linearize(TLinearizeMode::Always); },
        Tr("Write the output linearized for Fast Web View (the first page shows before the "
           "whole file has arrived)"));
    optimise->add_flag_callback(
        "--no-linearize", [linearize] { linearize(TLinearizeMode::Never); },
        Tr("Never linearize (with --max a linearized input otherwise stays linearized)"));
    optimise->add_flag("--baseline-jpeg", options->BaselineJpeg,
                       Tr("With --max, JPEG images written again stay baseline, never progressive "
                          "(for printers that need baseline JPEG)"));
    optimise
        ->add_option("--images", options->Images,
                     Tr("Images: lossless (the default) keeps every pixel; print, ebook and "
                        "screen resample images drawn above 450, 225 and 108 ppi to 300, 150 and "
                        "72 ppi and write photographs as JPEG of quality 90, 80 and 60"))
        ->type_name(Tr("MODE"))
        ->transform(OneOf({{"lossless", static_cast<int>(TImageMode::Lossless)},
                           {"print", static_cast<int>(TImageMode::Print)},
                           {"ebook", static_cast<int>(TImageMode::Ebook)},
                           {"screen", static_cast<int>(TImageMode::Screen)}}));
    optimise
        ->add_option("--image-ppi", options->ImagePpi,
                     Tr("With --images, the resolution that images are resampled to (those drawn "
                        "above one and a half times it)"))
        ->type_name(Tr("N"))
        ->check(WholeNumberIn(8, 10000));
    optimise
        ->add_option("--jpeg-quality", options->JpegQuality,
                     Tr("With --images, the quality of the JPEG images written (1-100)"))
        ->type_name(Tr("Q"))
        ->check(WholeNumberIn(1, 100));
    optimise->add_flag("--allow-signed", options->AllowSigned,
                       Tr("Optimise signed files too, which invalidates their signatures"));
    optimise->add_flag("--keep-metadata", options->KeepMetadata,
                       Tr("Keep the document's metadata stream (PDF/A files always keep it)"));
    optimise->add_flag("--repair", options->Repair,
                       Tr("Rebuild the table of objects of a damaged file by scanning it, where "
                          "its cross-reference data cannot be used"));
    optimise->add_flag("--keep-fonts", options->KeepFonts,
                       Tr("With --max, leave every font program as it is (Type 1 fonts are "
                          "otherwise written as CFF)"));
    optimise->add_flag("--decrypt", options->Decrypt,
                       Tr("Write encrypted files without encryption (they keep theirs otherwise)"));
    // Parsed into its own object, then copied into the options when the subcommand runs.
    auto password = std::make_shared<PasswordOptions>();
    AddPasswordOptions(*optimise, *password);
    optimise->callback([options, password, &exitStatus] {
        // Read here, after parsing has filled the password options, not when they were added.
        options->Password = PasswordOf(*password);
        options->AskPassword = MayAskForPassword(*password);
        exitStatus = RunOptimise(*options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    });
}

}  // namespace tamsel::cli
