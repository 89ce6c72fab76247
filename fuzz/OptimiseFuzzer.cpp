// Analyses the input and, when the analyser accepts it, optimises it into a private folder. The
// input's last byte chooses the runs: a text byte, as every PDF file ends, gives the default run
// twice, in the layout the input has and in the other (object streams for a classic file, a
// classic file for a modern one); a byte of 0x80 and above, taken off the file, gives one run
// whose low bits choose object streams or the strongest run (--max) and its options (ChosenRun). An
// encrypted input is opened with the empty password, else with "fuzz". Beyond crashes and sanitizer
// reports, every run must leave no file behind but its output, and a refused or failed run no
// output at all. For well-formed inputs (objects well separated, see ObjectsAreSeparate, a page
// tree of references, see PageTreeIsWellFormed, and a media box written as an array, see
// MediaBoxIsAnArray), the output must also read back as the input did: the analyser accepts it
// (with the same password) and finds the same page count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "analysis/Damage.h"
#include "analysis/ObjectReader.h"
#include "analysis/ObjectScan.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "analysis/TokenReader.h"
#include "optimiser/Tamsel.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace {

// The passwords tried, in order: most encrypted files open with the empty one; the seeds that
// need a user password use this one.
constexpr const char* kPasswords[] = {"", "fuzz"};

// Loads the file with each password in turn until one opens it.
void LoadWithPasswords(tamsel::TPDFAnalyst& analyst, const std::string& path, bool repair) {
    for (size_t i = 0;; ++i) {
        try {
            analyst.LoadFromFile(path, {kPasswords[i], repair});
            return;
        } catch (const tamsel::EPasswordError&) {
            if (i + 1 == std::size(kPasswords)) throw;
        }
    }
}

// A damaged input is read again with a repair, as --repair does: the rebuilt table then goes
// through the same runs and checks.
bool Analyse(tamsel::TPDFAnalyst& analyst, const std::string& path, bool repair) {
    try {
        LoadWithPasswords(analyst, path, false);
        return true;
    } catch (const tamsel::EDamagedFile&) {
        if (!repair) return false;
    } catch (const tamsel::Exception&) {
        return false;
    }
    try {
        LoadWithPasswords(analyst, path, true);
        return true;
    } catch (const tamsel::Exception&) {
        return false;
    }
}

// Notes where the scan of one object ends, whether it met another object's header, and
// whether its arrays and dictionaries close.
class ObjectEnd final : public tamsel::TScanHandler {
  public:
    explicit ObjectEnd(tamsel::TFileStream& stream) : stream_(stream) {}
    bool OnToken(const tamsel::TScanEvent& event) override {
        const tamsel::TScanToken kind = event.Kind;
        const std::string& token = event.Token;
        if (kind == tamsel::TScanToken::EndObj) end = stream_.Position();
        if (kind != tamsel::TScanToken::Other) return true;
        if (token == "obj") swallowed = true;
        if (token == "[" || token == "<") ++depth;
        if (token == "]" || token == ">") closedUnopened |= --depth < 0;
        return !swallowed;
    }
    int64_t end = -1;
    bool swallowed = false;
    int64_t depth = 0;  // "<<" and ">>" are read as two "<" and two ">"
    // A bracket closed before any was opened: an object that starts inside the one before it
    // (an object stream's offset one byte too far gives "< /Type ... >>" and a stray "<").
    bool closedUnopened = false;

  private:
    tamsel::TFileStream& stream_;
};

// True when the scan of the object that the reader stands in reaches "endobj" at or before
// `limit` without meeting another object's header, and its brackets balance.
bool ScanEndsCleanly(tamsel::TObjectReader& reader, tamsel::TFileStream& in, int64_t limit) {
    ObjectEnd scan(in);
    reader.Scan(in, scan);
    return !scan.swallowed && !scan.closedUnopened && scan.depth == 0 && scan.end >= 0 &&
           scan.end <= limit;
}

// True when every object listed as in use starts with its own "n g obj", its scan reaches
// "endobj" before the next listed object begins, and its brackets balance in order. Bytes spliced
// at random break this (an object without its end, a string that runs into the next object, a
// comment that hides a closing bracket); the optimiser then copies them as they are, and the
// output is as broken as the input: no fault of the run. An object in an object stream is read
// from the stream as the reader lays it out, each object ending with an "endobj" of its own.
bool ObjectsAreSeparate(tamsel::TPDFAnalyst& analyst) {
    using Kind = tamsel::TObjectLocation::TKind;
    std::vector<std::pair<int64_t, int32_t>> inFile;
    std::vector<int32_t> inStreams;
    for (int32_t n = 1; n < analyst.ObjectCount; ++n) {
        const tamsel::TObjectLocation at = analyst.Locate(n);
        if (at.Kind == Kind::InFile && at.Offset > 0) inFile.emplace_back(at.Offset, n);
        if (at.Kind == Kind::InStream) inStreams.push_back(n);
    }
    std::sort(inFile.begin(), inFile.end());
    try {
        tamsel::TObjectReader reader(analyst);
        for (size_t i = 0; i < inFile.size(); ++i) {
            const int64_t limit =
                i + 1 < inFile.size() ? inFile[i + 1].first : analyst.Stream->Size();
            tamsel::TFileStream* in = reader.Open(inFile[i].second);
            if (!in || !ScanEndsCleanly(reader, *in, limit)) return false;
        }
        for (const int32_t n : inStreams) {
            tamsel::TFileStream* in = reader.Open(n);
            if (!in || !ScanEndsCleanly(reader, *in, in->Size())) return false;
        }
    } catch (const tamsel::Exception&) {
        return false;
    }
    return true;
}

// Reads the /Kids array of the object the reader stands in strictly: "[" then "n g R" triples
// then "]". Returns false when the array holds anything else, or when the object is a stream;
// an object without /Kids has none.
bool ReadKidsStrictly(tamsel::TFileStream& stream, std::vector<int32_t>& kids) {
    std::string token;
    for (;;) {
        tamsel::ReadToken(stream, token);
        if (token == "endobj") return true;
        // The analyser reads a page tree node that is a stream on into its data as tokens, so
        // what it finds there depends on the data's bytes, which an encrypted output holds
        // anew (fresh AES vectors): it may read an input and refuse its output.
        if (token == "stream") return false;
        if (token != "/Kids") continue;
        if (tamsel::ReadToken(stream) != "[") return false;
        for (;;) {
            tamsel::ReadToken(stream, token);
            if (token == "]") break;
            const auto n = tamsel::TryStrToInt(token);
            if (!n || !tamsel::TryStrToInt(tamsel::ReadToken(stream)) ||
                tamsel::ReadToken(stream) != "R") {
                return false;
            }
            kids.push_back(*n);
        }
    }
}

// True when every /Kids array of the page tree is made of references alone and no node of the
// tree is a stream. The analyser
// reads kids three tokens at a time, so "[5 0xR 6 0 R]" gives it a kid 5 that no reader sees
// and that the copier, rightly, does not renumber.
bool PageTreeIsWellFormed(tamsel::TPDFAnalyst& analyst) {
    std::vector<int32_t> stack{analyst.FirstPagesID};
    std::vector<bool> seen(static_cast<size_t>(std::max(analyst.ObjectCount, 0)));
    try {
        tamsel::TObjectReader reader(analyst);
        while (!stack.empty()) {
            const int32_t n = stack.back();
            stack.pop_back();
            if (n < 1 || n >= analyst.ObjectCount || seen[static_cast<size_t>(n)]) continue;
            seen[static_cast<size_t>(n)] = true;
            tamsel::TFileStream* in = reader.Open(n);
            if (!in) continue;
            if (!ReadKidsStrictly(*in, stack)) return false;
        }
    } catch (const tamsel::Exception&) {
        return false;
    }
    return true;
}

// True when the first page's /MediaBox, its own or inherited, is written as an array. The
// analyser copies the bytes after the key up to the next "]" wherever that is, so a box given by
// reference, or a key without a value, reads bytes of other objects, which the run moves.
bool MediaBoxIsAnArray(tamsel::TPDFAnalyst& analyst) {
    if (analyst.FirstPageID < 0) return true;
    std::string text;
    try {
        tamsel::TObjectReader reader(analyst);
        analyst.FindMediaBox(reader, analyst.FirstPageID, text);
    } catch (const std::exception&) {
        return false;
    }
    const size_t first = text.find_first_not_of(std::string(" \t\r\n\f\0", 6));
    return text.empty() || (first != std::string::npos && text[first] == '[' &&
                            text.find('[', first + 1) == std::string::npos);
}

// The options of one run; the strongest run's under Max.
struct TRunOptions {
    tamsel::TObjectStreamMode Mode = tamsel::TObjectStreamMode::Preserve;
    bool Max = false;
    bool BaselineJpeg = false;
    bool KeepFonts = false;
    bool Decrypt = false;
    bool AllowSigned = false;
    bool KeepMetadata = false;
};

// The run that a selector byte of 0x80 and above asks for: bits 0 and 1 choose object streams
// (0), the strongest run (1), the strongest with baseline JPEG only (2) or with the fonts kept
// (3); bit 2 writes an encrypted input decrypted, bit 3 allows a signed input, bit 4 keeps the
// metadata stream. Three choices in four are the strongest run, whose levers the default run
// never reaches.
TRunOptions ChosenRun(uint8_t selector) {
    TRunOptions run;
    switch (selector & 3) {
        case 0:
            run.Mode = tamsel::TObjectStreamMode::Generate;
            break;
        case 1:
            run.Max = true;
            break;
        case 2:
            run.Max = run.BaselineJpeg = true;
            break;
        default:
            run.Max = run.KeepFonts = true;
            break;
    }
    run.Decrypt = (selector & 4) != 0;
    run.AllowSigned = (selector & 8) != 0;
    run.KeepMetadata = (selector & 16) != 0;
    return run;
}

// One run with `options`. Beyond crashes and sanitizer reports, it must leave no file behind but
// its output, and a refused or failed run no output at all; a well-formed input's output must read
// back with the input's page count.
void CheckRun(tamsel::TPDFAnalyst& analyst, const TRunOptions& options, bool wellFormed,
              tamsel::fuzz::FuzzOutputDir& folder) {
    const int32_t pageCount = analyst.PageCount;
    const std::string output = folder.Path() + "/out.pdf";
    tamsel::TCleanResult result;
    bool succeeded = false;
    try {
        tamsel::TTamsel tamsel;
        tamsel.ObjectStreams = options.Mode;
        tamsel.MaxCompression = options.Max;
        tamsel.BaselineJpeg = options.BaselineJpeg;
        tamsel.KeepFonts = options.KeepFonts;
        tamsel.Decrypt = options.Decrypt;
        tamsel.AllowSigned = options.AllowSigned;
        tamsel.KeepMetadata = options.KeepMetadata;
        // One compression thread: the fewer threads a run starts, the more runs a second.
        tamsel.Threads = 1;
        tamsel.Execute(&analyst, output, nullptr, {}, nullptr, result);
        succeeded = !result.Cancelled;
    } catch (const tamsel::Exception&) {
        // Refused or failed with a message.
    }

    const std::string listing = folder.Listing();
    if (listing != (succeeded ? "out.pdf" : "")) {
        tamsel::fuzz::Fail("after a " + std::string(succeeded ? "successful" : "failed") +
                           " run the output folder holds: [" + listing + "]");
    }
    if (succeeded && wellFormed) {
        tamsel::TPDFAnalyst check;
        if (!Analyse(check, output, false)) tamsel::fuzz::Fail("the analyser refuses the output");
        if (check.PageCount != pageCount) {
            tamsel::fuzz::Fail("the input has " + std::to_string(pageCount) +
                               " pages, the output " + std::to_string(check.PageCount));
        }
    }
    folder.Empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tamsel::fuzz::FuzzInput input;
    static tamsel::fuzz::FuzzOutputDir folder;
    if (size == 0) return 0;
    // A selector of 0x80 and above is no part of the file (the analyser wants "%%EOF" last);
    // a text byte is the file's own.
    const uint8_t selector = data[size - 1];
    input.Reset(data, selector >= 0x80 ? size - 1 : size);

    tamsel::TPDFAnalyst analyst;
    if (!Analyse(analyst, input.Path(), true) || analyst.Failed) return 0;
    const bool wellFormed =
        ObjectsAreSeparate(analyst) && PageTreeIsWellFormed(analyst) && MediaBoxIsAnArray(analyst);
    if (selector >= 0x80) {
        CheckRun(analyst, ChosenRun(selector), wellFormed, folder);
        return 0;
    }
    // The layout the input keeps, then the other one: both writers see every input.
    CheckRun(analyst, {}, wellFormed, folder);
    TRunOptions other;
    other.Mode = analyst.IsModern() ? tamsel::TObjectStreamMode::Disable
                                    : tamsel::TObjectStreamMode::Generate;
    CheckRun(analyst, other, wellFormed, folder);
    return 0;
}
