// The PDF/A claim of an XMP packet: the part and conformance of the pdfaid schema.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The claim as the part number and the conformance letter in capitals ("1B", "2U", "3A"; "4"
// for a part without a conformance, as PDF/A-4 writes it); "" when the packet makes none. Both
// XMP forms count: attributes (pdfaid:part="1") and elements (<pdfaid:part>1</pdfaid:part>),
// under whatever prefix the packet binds to the schema's namespace.
std::string PdfAClaim(std::string_view xmp);

}  // namespace tamsel
