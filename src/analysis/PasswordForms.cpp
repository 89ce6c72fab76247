/*
 * Lists the byte strings a typed password may stand for, most likely first. Revisions 5 and up try
 * the SASLprep form, then the bytes as typed, each cut to 127 bytes. Lower revisions try the
 * PDFDocEncoding form, then the bytes as typed. Equal forms collapse, so "abc" at revision 4
 * yields just "abc".
 */
#include "analysis/PasswordForms.h"

#include <stringprep.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "analysis/PdfDocEncoding.h"

namespace tamsel {

namespace {

constexpr size_t kMaxUnicodePasswordBytes = 127;

// `typed` as SASLprep prepares a query (unassigned code points allowed); nothing when the
// profile prohibits one of its characters or its directions mix.
std::optional<std::string> SaslPrepared(std::string_view typed) {
    // An embedded NUL would end the C string handed to libstringprep early, so such input gets no
    // prepared form.
    if (typed.find('\0') != std::string_view::npos) return std::nullopt;
    char* prepared = nullptr;
    if (stringprep_profile(std::string(typed).c_str(), &prepared, "SASLprep",
                           static_cast<Stringprep_profile_flags>(0)) != STRINGPREP_OK) {
        return std::nullopt;
    }
    // libstringprep allocates the result with malloc; the owner frees it once it has been copied
    // out.
    const std::unique_ptr<char, decltype(&std::free)> owner(prepared, &std::free);
    return std::string(prepared);
}

}  // namespace

std::vector<std::string> PasswordForms(std::string_view typed, int64_t revision) {
    std::vector<std::string> forms;
    // Keeps the first copy of each form, so the order of the calls below sets the order of trial.
    auto add = [&forms](std::string form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
            forms.push_back(std::move(form));
        }
    };
    if (revision >= 5) {
        auto cut = [](std::string form) {
            if (form.size() > kMaxUnicodePasswordBytes) form.resize(kMaxUnicodePasswordBytes);
            return form;
        };
        if (const auto prepared = SaslPrepared(typed)) add(cut(*prepared));
        add(cut(std::string(typed)));
    } else {
        if (const auto encoded = Utf8ToPdfDocEncoding(typed)) add(*encoded);
        add(std::string(typed));
    }
    return forms;
}

}  // namespace tamsel
