/*
 * Implements the info subcommand. Each file is loaded into its own analyser through a password
 * prompt, and its facts are written either as one compact JSON line or as an aligned plain block.
 * A failed load still yields a JSON line built from whatever the analyser held, while in plain
 * form only the error goes to the error stream. The return status becomes 1 once any file fails.
 * AddInfoCommand wires the options so that RunInfo runs from the parser's callback.
 */
#include "cli/InfoCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "cli/DamageAdvice.h"
#include "cli/DisplayWidth.h"
#include "cli/ParserTexts.h"
#include "cli/Password.h"
#include "cli/Translate.h"

namespace tamsel::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string IdText(int32_t id) {
    // The analyser marks an absent object with -1, shown as the translated "none"; any other
    // number is printed as it is.
    return id == -1 ? Tr("none") : std::to_string(id);
}

const char* YesNo(bool yes) {
    return yes ? Tr("yes") : Tr("no");
}

const char* KindText(TXRefKind kind) {
    switch (kind) {
        case TXRefKind::Stream:
            return "stream";
        case TXRefKind::Hybrid:
            return "hybrid";
        case TXRefKind::Table:
            break;
    }
    // Table, and any value outside the three named, falls through to "table".
    return "table";
}

// The encryption that the security handler read; null for none, and for one not supported.
Json EncryptionJson(const TPDFAnalyst& analyst) {
    // Null both for an unencrypted file and for an encrypted one without a security handler;
    // EncryptionText tells these apart by Encrypted.
    if (!analyst.Security) return nullptr;
    const TEncryptionFacts& facts = analyst.Security->Facts();
    return Json{
        {"handler", facts.Handler.substr(1)},
        {"algorithm", facts.Algorithm},
        {"keyBits", facts.KeyBits},
        {"version", facts.Version},
        {"revision", facts.Revision},
        {"permissions", facts.Permissions},
        {"encryptMetadata", facts.EncryptMetadata},
        {"permissionsMismatch", facts.PermissionsMismatch},
    };
}

std::string EncryptionText(const TPDFAnalyst& analyst) {
    // Three cases: no encryption, encryption without a security handler (shown as not supported),
    // and a full line from the handler's facts.
    if (!analyst.Encrypted) return YesNo(false);
    if (!analyst.Security) return Tr("yes (not supported)");
    const TEncryptionFacts& f = analyst.Security->Facts();
    // Placeholders {1} to {6} take, in order, the handler without its first character, the
    // algorithm and the four numbers. Notes for metadata in the clear and for /Perms not matching
    // /P may follow.
    return Tr("yes: {1} handler, {2} {3}-bit (V{4} R{5}), permissions {6}",
              {f.Handler.substr(1), f.Algorithm, std::to_string(f.KeyBits),
               std::to_string(f.Version), std::to_string(f.Revision),
               std::to_string(f.Permissions)}) +
           (f.EncryptMetadata ? "" : Tr(", metadata in the clear")) +
           (f.PermissionsMismatch ? Tr(", /Perms does not match /P") : "");
}

// The summary as the analyser holds it; after a refusal that is what it held at that moment.
Json JsonSummary(const std::string& file, const TPDFAnalyst& analyst, const std::string* error) {
    Json xref = Json::array();
    // Offsets and kinds are written as two separate arrays, each as long as its own list.
    for (int64_t offset : analyst.XRefList) xref.push_back(offset);
    Json kinds = Json::array();
    for (TXRefKind kind : analyst.XRefKinds) kinds.push_back(KindText(kind));
    return Json{
        {"file", file},
        {"ok", error == nullptr},
        {"error", error ? Json(*error) : Json(nullptr)},
        {"version", analyst.Version},
        {"objectCount", analyst.ObjectCount},
        {"pageCount", analyst.PageCount},
        {"rootId", analyst.RootID},
        {"infoId", analyst.InfoID},
        {"metadataId", analyst.MetadataID},
        {"firstPageId", analyst.FirstPageID},
        {"firstPagesId", analyst.FirstPagesID},
        {"outlinesId", analyst.OutlinesID},
        {"encrypted", analyst.Encrypted},
        {"encryption", EncryptionJson(analyst)},
        {"hasStructTree", analyst.HasStructTree},
        {"mediaBox", analyst.MediaBox},
        {"xref", xref},
        {"xrefKinds", kinds},
        {"objectStreams", analyst.ObjectStreamCount},
        {"signed", analyst.Signed},
        {"pdfa", analyst.PdfA.empty() ? Json(nullptr) : Json(analyst.PdfA)},
        {"repaired", analyst.Repaired},
    };
}

std::string XRefText(const TPDFAnalyst& analyst) {
    std::string sections;
    for (size_t i = 0; i < analyst.XRefList.size(); ++i) {
        sections += (i == 0 ? "" : ", ") + std::to_string(analyst.XRefList[i]);
        // Kinds may be fewer than offsets, and an unmatched offset goes without one: offsets {900,
        // 100} with kinds {stream} read "2 at 900 (stream), 100, newest first".
        if (i < analyst.XRefKinds.size()) {
            sections += std::string(" (") + KindText(analyst.XRefKinds[i]) + ")";
        }
    }
    return Tr("{1} at {2}, newest first", {std::to_string(analyst.XRefList.size()), sections});
}

// One line a fact, the values lined up in one column behind the longest label.
void PrintPlain(std::ostream& out, const std::string& file, const TPDFAnalyst& analyst) {
    const auto& box = analyst.MediaBox;
    std::ostringstream mediaBox;
    mediaBox << "[" << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << "]";
    const std::pair<const char*, std::string> facts[] = {
        {Tr("version:"), analyst.Version},
        {Tr("pages:"), std::to_string(analyst.PageCount)},
        {Tr("objects:"), std::to_string(analyst.ObjectCount)},
        {Tr("catalogue:"), IdText(analyst.RootID)},
        {Tr("information:"), IdText(analyst.InfoID)},
        {Tr("metadata:"), IdText(analyst.MetadataID)},
        {Tr("outlines:"), IdText(analyst.OutlinesID)},
        {Tr("structure tree:"), YesNo(analyst.HasStructTree)},
        {Tr("encrypted:"), EncryptionText(analyst)},
        {Tr("signed:"), YesNo(analyst.Signed)},
        {Tr("repaired:"), analyst.Repaired ? Render(analyst.RepairReason) : YesNo(false)},
        {Tr("PDF/A:"), analyst.PdfA.empty() ? YesNo(false) : analyst.PdfA},
        {Tr("xref sections:"), XRefText(analyst)},
        {Tr("object streams:"), std::to_string(analyst.ObjectStreamCount)},
        {Tr("page tree root:"), IdText(analyst.FirstPagesID)},
        {Tr("first page:"), IdText(analyst.FirstPageID)},
        {Tr("media box:"), mediaBox.str()},
    };
    constexpr size_t kIndent = 2;
    // The value column starts at 23 and widens for any longer label. A label 25 columns wide, as a
    // translation may be, moves it to 2 + 25 + 1 = 28.
    size_t column = 23;
    for (const auto& fact : facts)
        column = std::max(column, kIndent + DisplayWidth(fact.first) + 1);
    out << file << "\n";
    for (const auto& [label, value] : facts) {
        // Padding counts display columns, not bytes, so translated labels in wide scripts still
        // line up.
        out << PadToColumns(std::string(kIndent, ' ') + label, column) << value << "\n";
    }
}

// Text that may hold bytes of any encoding goes out with invalid UTF-8 replaced.
std::string Dump(const Json& json) {
    // Indent -1 keeps each object on a single line, as the one-object-per-line output needs.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err,
            const std::string& password, bool repair, bool askPassword) {
    int status = 0;
    PasswordPrompt prompt(askPassword);
    bool first = true;
    // Each file gets a fresh analyser and error text; status only ever goes from 0 to 1.
    for (const std::string& file : files) {
        TPDFAnalyst analyst;
        std::string error;
        bool ok = true;
        try {
            prompt.Load(analyst, file, {password, repair});
        } catch (const EDamagedFile& damage) {
            ok = false;
            error = DamageMessage(damage, repair);
            status = 1;
        } catch (const std::exception& e) {
            ok = false;
            error = Describe(e);
            status = 1;
        }
        // In JSON every file gets a line, a refused one with ok false and the fields the analyser
        // had filled before the refusal.
        if (json) {
            out << Dump(JsonSummary(file, analyst, ok ? nullptr : &error)) << "\n";
        } else if (ok) {
            // A blank line goes between plain summaries. first turns false only after a printed
            // one, so refusals in between add none.
            out << (first ? "" : "\n");
            PrintPlain(out, file, analyst);
            first = false;
        } else {
            err << file << ": " << error << "\n";
        }
    }
    out.flush();
    return status;
}

void AddInfoCommand(CLI::App& app, int& exitStatus) {
    struct TOptions {
        std::vector<std::string> Files;
        bool Json = false;
        PasswordOptions Password;
        bool Repair = false;
    };
    // The options live in a shared pointer that the callback holds. They are filled during parsing
    // and read only when the subcommand runs, after this function has returned.
    auto options = std::make_shared<TOptions>();
    CLI::App* info = app.add_subcommand(
        "info", Tr("Print the document summary of each PDF file, or why it cannot be read."));
    UseOurParserTexts(*info);
    info->add_flag("--json", options->Json, Tr("One JSON object per file and line"));
    info->add_flag("--repair", options->Repair,
                   Tr("Rebuild the table of objects of a damaged file by scanning it"));
    info->add_option("FILE", options->Files, Tr("PDF files to analyse"))
        ->type_name(Tr("FILE"))
        ->required();
    AddPasswordOptions(*info, options->Password);
    info->callback([options, &exitStatus] {
        // The password, and whether the terminal may be asked, are both derived from the parsed
        // password options at this point.
        exitStatus = RunInfo(options->Files, options->Json, std::cout, std::cerr,
                             PasswordOf(options->Password), options->Repair,
                             MayAskForPassword(options->Password));
    });
}

}  // namespace tamsel::cli
