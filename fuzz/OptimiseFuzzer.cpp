// Analyses the input and, when the analyser accepts it, optimises it into a private folder.
// Beyond crashes and sanitizer reports, four properties of a run are checked: it leaves no file
// behind but its output, a refused or failed run leaves no output at all, the output of a
// successful run is a file that the analyser itself accepts, and it has the input's page count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"

namespace {

bool Analyse(tamsel::TPDFAnalyst& analyst, const std::string& path) {
    try {
        analyst.LoadFromFile(path);
        return true;
    } catch (const tamsel::Exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tamsel::fuzz::FuzzInput input;
    static tamsel::fuzz::FuzzOutputDir folder;
    input.Reset(data, size);

    tamsel::TPDFAnalyst analyst;
    if (!Analyse(analyst, input.Path()) || analyst.Encrypted || analyst.Failed) return 0;

    const std::string output = folder.Path() + "/out.pdf";
    tamsel::TCleanResult result;
    bool succeeded = false;
    try {
        tamsel::TTamsel tamsel;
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
    if (succeeded) {
        tamsel::TPDFAnalyst check;
        if (!Analyse(check, output)) tamsel::fuzz::Fail("the analyser refuses the output");
        if (check.PageCount != analyst.PageCount) {
            tamsel::fuzz::Fail("the input has " + std::to_string(analyst.PageCount) +
                               " pages, the output " + std::to_string(check.PageCount));
        }
    }
    folder.Empty();
    return 0;
}
