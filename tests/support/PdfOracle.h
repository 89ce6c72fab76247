// Judges PDF files with tools other than our own reader: qpdf checks their structure and counts
// their pages and objects, poppler's pdftoppm renders their pages. A writer is never judged by
// the reader that shares its assumptions.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {

// "qpdf --check": its exit status (0 when it finds neither an error nor a warning) and the
// report, for a failure message.
struct QpdfCheckResult {
    int exitCode = -1;
    std::string report;
};
QpdfCheckResult QpdfCheck(const std::string& pdf);

// The page count that qpdf reads; -1 when it cannot read the file.
int QpdfPageCount(const std::string& pdf);

// The objects that the cross-reference data of the file lists in use, as qpdf reads them.
struct QpdfObjects {
    int inFile = 0;
    int inObjectStreams = 0;
    bool operator==(const QpdfObjects&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const QpdfObjects& counts) {
        return out << counts.inFile << " in the file, " << counts.inObjectStreams
                   << " in object streams";
    }
};
QpdfObjects QpdfObjectCounts(const std::string& pdf);

// The value of `key` in the trailer (or the cross-reference stream's dictionary) as qpdf
// prints it, e.g. "[ <ab> <cd> ]" for /ID; "" when there is none.
std::string QpdfTrailerValue(const std::string& pdf, const std::string& key);

// Object n as qpdf prints it; "" when qpdf cannot read it.
std::string QpdfObject(const std::string& pdf, int n);

// The file with its objects written out of object streams and its streams decoded
// (qpdf --qdf), so that a test can look for what a file holds, wherever it holds it.
std::string QpdfExpanded(const std::string& pdf);

// The pages rendered by pdftoppm at 40 dpi as PPM files in `dir` named after `prefix`, their
// bytes in page order; empty when pdftoppm fails.
std::vector<std::string> RenderPages(const TempDir& dir, const std::string& pdf,
                                     const std::string& prefix);

// The pages as RenderPages gives them once qpdf has decrypted the file (qpdf reads every crypt
// filter, also those that single streams name, which pdftoppm does not).
std::vector<std::string> DecryptedPages(const TempDir& dir, const std::string& pdf,
                                        const std::string& prefix);

}  // namespace tamsel::test
