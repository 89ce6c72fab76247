/*
 * Finds the PDF/A claim in an XMP packet by searching its text, without parsing the XML. Prefix
 * looks for the schema's namespace inside a quoted xmlns attribute and reads back to the name
 * bound to it. Property finds that prefix's part and conformance, whether written as an attribute
 * or an element. PdfAClaim accepts a part of one or two digits and appends a single conformance
 * letter. The values that Property returns are views into the caller's packet.
 */
#include "analysis/XmpPdfA.h"

#include <cctype>

namespace tamsel {

namespace {

constexpr std::string_view kNamespace = "http://www.aiim.org/pdfa/ns/id/";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The prefix that an xmlns attribute binds to the pdfaid namespace; "pdfaid" when none does.
std::string Prefix(std::string_view xmp) {
    // The first quoted binding that passes every check wins. A default binding (xmlns="...") has
    // no name after "xmlns:", so it is passed over, and without another binding the result falls
    // back to "pdfaid".
    for (size_t at = xmp.find(kNamespace); at != std::string_view::npos;
         at = xmp.find(kNamespace, at + 1)) {
        // xmlns:NAME="URI" or xmlns:NAME='URI'
        if (at < 2 || (xmp[at - 1] != '"' && xmp[at - 1] != '\'')) continue;
        // Reads backwards from the opening quote over optional blanks and "=". For xmlns:pa = "…"
        // this stops just after "pa", and the loop below then finds start on the "p".
        size_t end = at - 1;
        while (end > 0 && std::isspace(static_cast<unsigned char>(xmp[end - 1]))) --end;
        if (end == 0 || xmp[end - 1] != '=') continue;
        --end;
        while (end > 0 && std::isspace(static_cast<unsigned char>(xmp[end - 1]))) --end;
        size_t start = end;
        while (start > 0 && xmp[start - 1] != ':' &&
               !std::isspace(static_cast<unsigned char>(xmp[start - 1]))) {
            --start;
        }
        // start < end rejects an empty name such as xmlns:="…".
        if (start >= 6 && xmp.substr(start - 6, 6) == "xmlns:" && start < end) {
            return std::string(xmp.substr(start, end - start));
        }
    }
    return "pdfaid";
}

// The value of the property `name` (prefix included), as an attribute or as an element.
std::string_view Property(std::string_view xmp, const std::string& name) {
    for (size_t at = xmp.find(name); at != std::string_view::npos; at = xmp.find(name, at + 1)) {
        // The name must stand whole: not the tail of a longer one.
        if (at > 0 && xmp[at - 1] != '<' && !std::isspace(static_cast<unsigned char>(xmp[at - 1])))
            continue;
        size_t after = at + name.size();
        if (at > 0 && xmp[at - 1] == '<') {
            // <pdfaid:part>1</pdfaid:part>
            if (after >= xmp.size() || xmp[after] != '>') continue;
            const size_t close = xmp.find('<', after + 1);
            // A value that is never closed ends the search with an empty view, even if a later
            // occurrence would match.
            if (close == std::string_view::npos) return {};
            return Trimmed(xmp.substr(after + 1, close - after - 1));
        }
        // pdfaid:part="1"
        while (after < xmp.size() && std::isspace(static_cast<unsigned char>(xmp[after]))) ++after;
        if (after >= xmp.size() || xmp[after] != '=') continue;
        ++after;
        while (after < xmp.size() && std::isspace(static_cast<unsigned char>(xmp[after]))) ++after;
        if (after >= xmp.size() || (xmp[after] != '"' && xmp[after] != '\'')) continue;
        // The value ends at the next quote of the same kind that opened it, so a value quoted with
        // " may contain '.
        const size_t close = xmp.find(xmp[after], after + 1);
        if (close == std::string_view::npos) return {};
        return Trimmed(xmp.substr(after + 1, close - after - 1));
    }
    return {};
}

}  // namespace

std::string PdfAClaim(std::string_view xmp) {
    const std::string prefix = Prefix(xmp);
    const std::string_view part = Property(xmp, prefix + ":part");
    // The part must be one or two digits and cannot start with 0. " 2 " (after trimming) and "10"
    // pass; "02", "123" and "1a" give "".
    if (part.empty() || part.size() > 2 || part.front() == '0') return "";
    for (char c : part) {
        if (c < '0' || c > '9') return "";
    }
    std::string claim(part);
    const std::string_view conformance = Property(xmp, prefix + ":conformance");
    // A conformance that is missing, longer than one character or not a letter is dropped. Part
    // "4" alone stays "4", while "u" with part "2" gives "2U".
    if (conformance.size() == 1 && std::isalpha(static_cast<unsigned char>(conformance[0]))) {
        claim += static_cast<char>(std::toupper(static_cast<unsigned char>(conformance[0])));
    }
    return claim;
}

}  // namespace tamsel
