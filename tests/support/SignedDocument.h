// A document signed for real: ClassicDocument, then an incremental update that adds a signature
// field whose value covers the whole file but its /Contents with /ByteRange, and a detached CMS
// signature made by openssl with a key and certificate made for the test (poppler's pdfsig
// calls it valid, the certificate being its own issuer).
#pragma once

#include <string>

#include "support/PdfBuilder.h"

namespace tamsel::test {

// Writes the signed document into `dir` as `name` and returns its path; throws
// std::runtime_error when openssl cannot make the key or the signature.
std::string SaveSignedDocument(const TempDir& dir, const std::string& name);

}  // namespace tamsel::test
