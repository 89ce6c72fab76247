/*
 * Builds a PDF that carries a real detached CMS signature. A signature field and value are added
 * to ClassicDocument with a zero-filled /Contents hole and a fixed-width /ByteRange placeholder.
 * The placeholder is then replaced by the real offsets. openssl makes a self-signed key and
 * certificate and signs every byte outside the hole, and the signature's hex is written into the
 * hole. The placeholder and the filled range have the same width, so no offset moves after the
 * range is computed.
 */
#include "support/SignedDocument.h"

#include <cstdio>
#include <stdexcept>

#include "support/ChildProcess.h"
#include "support/ModernDocuments.h"

namespace tamsel::test {

namespace {

// Room for the signature: a CMS structure with one RSA-2048 certificate takes about 1,500 bytes.
constexpr size_t kSignatureRoom = 8192;

// Each zero field matches one %010zu of the real range, so swapping one for the other keeps the
// file's length.
constexpr const char* kByteRangePlaceholder = "[0 0000000000 0000000000 0000000000]";

// Any exit other than 0 throws, naming the program and how the child ended.
void Run(const std::vector<std::string>& argv) {
    const ChildResult run = RunChild(argv);
    if (!run.Exited(0)) throw std::runtime_error(argv[0] + ": " + run.Describe());
}

// Two uppercase digits per byte, high nibble first: byte 0x3F gives "3F".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

}  // namespace

std::string SaveSignedDocument(const TempDir& dir, const std::string& name) {
    PdfBuilder pdf = ClassicDocument();
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>")
        .Object(6,
                "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] "
                "/F 132 /P 3 0 R /V 7 0 R >>")
        .Object(7, std::string("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                               "/adbe.pkcs7.detached /M (D:20261213120000Z) /ByteRange ") +
                       kByteRangePlaceholder + " /Contents <" + std::string(kSignatureRoom, '0') +
                       "> >>")
        .XRef("/Root 1 0 R");

    // The range: everything but the hex string, its angle brackets included.
    std::string& data = pdf.MutableData();
    // The 16 zeros skip the page's "/Contents 4 0 R" and find the signature's hole; "/Contents "
    // is 10 characters, so open lands on the '<'.
    const size_t open = data.find("/Contents <" + std::string(16, '0')) + 10;
    // With 8192 zeros, '>' sits at open + 8193.
    const size_t close = data.find('>', open);
    char range[64];
    // The first range covers bytes 0 up to the '<'; the second starts after the '>' and runs to
    // the end. With open = 1000 that gives close = 9193, so the second range starts at 9194.
    std::snprintf(range, sizeof range, "[0 %010zu %010zu %010zu]", open, close + 1,
                  data.size() - close - 1);
    data.replace(data.find(kByteRangePlaceholder), std::string(kByteRangePlaceholder).size(),
                 range);

    const std::string key = dir.File(name + ".key"), cert = dir.File(name + ".crt");
    const std::string signedBytes = dir.File(name + ".bytes"), signature = dir.File(name + ".p7");
    Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-subj", "/CN=Tamsel test", "-days", "2"});
    // The signed bytes are exactly the two ranges joined, so the signature covers what /ByteRange
    // names.
    WriteFile(signedBytes, data.substr(0, open) + data.substr(close + 1));
    Run({"openssl", "cms", "-sign", "-binary", "-nosmimecap", "-md", "sha256", "-outform", "DER",
         "-in", signedBytes, "-signer", cert, "-inkey", key, "-out", signature});
    const std::string hex = Hex(ReadFile(signature));
    // Hex longer than the hole would overwrite the '>' and every offset after it.
    if (hex.size() > kSignatureRoom) throw std::runtime_error("the signature does not fit");
    // Writing starts just after the '<'. A shorter signature leaves trailing zeros as padding, so
    // the length and the range stay valid.
    data.replace(open + 1, hex.size(), hex);

    std::string path = dir.File(name);
    pdf.Save(path);
    return path;
}

}  // namespace tamsel::test
