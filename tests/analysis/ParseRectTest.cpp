#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "analysis/PDFAnalyst.h"

namespace tamsel {
namespace {

using Box = std::array<int32_t, 4>;

Box Parse(const std::string& text) {
    Box rect{7, 7, 7, 7};
    ParseRect(text, rect);
    return rect;
}

TEST(ParseRect, TurnsTheFirstFourNumbersIntoIntegers) {
    struct Case {
        std::string text;
        Box box;
    } cases[] = {
        {"[0 0 612 792]", {0, 0, 612, 792}},
        {" [0 0 612.5 791.5]", {0, 0, 612, 792}},  // halves go to the even neighbour
        {"[-0.5 0 1.5 2.5]", {0, 0, 2, 2}},
        {"[-1.5 -2.5 -2.6 3.49]", {-2, -2, -3, 3}},
        {"[0 0 612]", {0, 0, 612, 0}},      // missing numbers are 0
        {"[0 0 612/x 792]", {0, 0, 0, 0}},  // a failed conversion clears all four
        {"", {0, 0, 0, 0}},
        {"[.5 1 2 3]", {5, 1, 2, 3}},  // a full stop does not begin a number
        {"[1 2 3 4 5 6]", {1, 2, 3, 4}},
        {"[1 2 3 4 junk]", {1, 2, 3, 4}},
        {"[1 2 3 4x]", {0, 0, 0, 0}},
        {"[1e3 -2.5E0 +3 4.]", {1000, -2, 3, 4}},
        {"[1e 2 3 4]", {0, 0, 0, 0}},
        {"[- 1 2 3]", {0, 0, 0, 0}},
        {"[+-1 2 3 4]", {0, 0, 0, 0}},
        {"[-inf 2 3 4]", {0, 0, 0, 0}},
        {"[0x10 2 3 4]", {0, 0, 0, 0}},
        {"[0,5 2 3 4]", {0, 0, 0, 0}},     // the decimal separator is a point
        {"[0\t0 612 792]", {0, 0, 0, 0}},  // a tab belongs to the number text
        {"\n[0\r\n0\r612\n792]", {0, 0, 612, 792}},
        {std::string("[0 0 1 2\0 9]", 12), {0, 0, 1, 2}},  // the text ends at a NUL
        {std::string("[0 0\0 5 6]", 10), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.box) << c.text;
}

TEST(ParseRect, ClampsValuesOutsideTheSigned32BitRange) {
    struct Case {
        std::string text;
        Box box;
    } cases[] = {
        {"[0 0 3000000000 -3000000000]", {0, 0, INT_MAX, INT_MIN}},
        {"[2147483647.5 2147483646.5 -2147483648.5 -2147483647.5]",
         {INT_MAX, 2147483646, INT_MIN, -2147483648}},
        {"[1e400 -1e400 1e-400 -0.0]", {INT_MAX, INT_MIN, 0, 0}},
        {"[0.0001e400 1000e-400 " + std::string(400, '9') + " 0." + std::string(400, '0') + "1]",
         {INT_MAX, 0, INT_MAX, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.box) << c.text;
}

TEST(ParseRect, DoesNotDependOnTheLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Only a locale whose decimal separator is a comma can show a parser that follows it;
    // scripts/deps generates de_DE.UTF-8 for this.
    const char* commaLocale = nullptr;
    for (const char* locale : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, locale) &&
            std::string(std::localeconv()->decimal_point) == ",") {
            commaLocale = locale;
            break;
        }
    }
    if (!commaLocale) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/deps makes one)";
    }
    EXPECT_EQ(Parse("[0 0 612.5 791.5]"), (Box{0, 0, 612, 792})) << commaLocale;
    EXPECT_EQ(Parse("[0 0 612,5 791]"), (Box{0, 0, 0, 0})) << commaLocale;
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace tamsel
