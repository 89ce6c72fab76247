// The byte strings a typed password is tried as: SASLprep for revisions 5 and 6, PDFDocEncoding
// for revisions 2 to 4, the bytes as given after either.
#include "analysis/PasswordForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/PdfDocEncoding.h"

namespace tamsel {
namespace {

struct FormsCase {
    const char* name;
    std::string typed;
    int revision;
    std::vector<std::string> forms;
};

TEST(PasswordForms, EachRevisionTriesItsConversionThenTheBytes) {
    const std::string long200(200, 'x');
    const FormsCase cases[] = {
        {"ascii_r6", "secret", 6, {"secret"}},
        {"ligature_nfkc", "\uFB01", 6, {"fi", "\uFB01"}},
        {"no_break_space_is_space", "a\u00A0b", 6, {"a b", "a\u00A0b"}},
        {"soft_hyphen_maps_to_nothing", "pa\u00ADss", 5, {"pass", "pa\u00ADss"}},
        // A control character is prohibited: only the bytes as given remain.
        {"prohibited_control", "a\x07z", 6, {"a\x07z"}},
        {"cut_to_127_bytes", long200, 6, {std::string(127, 'x')}},
        {"empty", "", 6, {""}},
        {"latin1_r4", "caf\u00E9", 4, {"caf\xE9", "caf\u00E9"}},
        {"pdfdoc_specials_r3",
         "\u20AC\u2022\uFB01\u02D8",
         3,
         {"\xA0\x80\x93\x18", "\u20AC\u2022\uFB01\u02D8"}},
        // PDFDocEncoding lacks the characters: the UTF-8 bytes alone.
        {"japanese_r2", "\u65E5\u672C", 2, {"\u65E5\u672C"}},
        {"invalid_utf8_r4", "caf\xE9", 4, {"caf\xE9"}},
    };
    for (const FormsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasswordForms(c.typed, c.revision), c.forms);
    }
}

TEST(PdfDocEncoding, RefusesWhatItCannotEncode) {
    // Overlong form of "/", a lone surrogate, an unfinished sequence, a byte PDFDocEncoding
    // leaves undefined (U+00AD) and one outside it.
    for (const std::string bad :
         {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\u00AD", "\u0100", "\xF8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(Utf8ToPdfDocEncoding(bad).has_value()) << bad;
    }
    EXPECT_EQ(Utf8ToPdfDocEncoding("\t\u00FF\u017E\u02DC"), "\t\xFF\x9E\x1F");
}

}  // namespace
}  // namespace tamsel
