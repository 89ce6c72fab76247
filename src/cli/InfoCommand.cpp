#include "cli/InfoCommand.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "analysis/PDFAnalyst.h"
#include "cli/ParserTexts.h"
#include "cli/Translate.h"

namespace tamsel::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string IdText(int32_t id) {
    return id == -1 ? "none" : std::to_string(id);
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
    return "table";
}

// The summary as the analyser holds it; after a refusal that is what it held at that moment.
Json JsonSummary(const std::string& file, const TPDFAnalyst& analyst, const std::string* error) {
    Json xref = Json::array();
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
        {"hasStructTree", analyst.HasStructTree},
        {"mediaBox", analyst.MediaBox},
        {"xref", xref},
        {"xrefKinds", kinds},
        {"objectStreams", analyst.ObjectStreamCount},
        {"signed", analyst.Signed},
        {"pdfa", analyst.PdfA.empty() ? Json(nullptr) : Json(analyst.PdfA)},
    };
}

void PrintPlain(std::ostream& out, const std::string& file, const TPDFAnalyst& analyst) {
    const auto& box = analyst.MediaBox;
    out << file << "\n"
        << "  version:             " << analyst.Version << "\n"
        << "  pages:               " << analyst.PageCount << "\n"
        << "  objects:             " << analyst.ObjectCount << "\n"
        << "  catalogue:           " << IdText(analyst.RootID) << "\n"
        << "  information:         " << IdText(analyst.InfoID) << "\n"
        << "  metadata:            " << IdText(analyst.MetadataID) << "\n"
        << "  outlines:            " << IdText(analyst.OutlinesID) << "\n"
        << "  structure tree:      " << (analyst.HasStructTree ? "yes" : "no") << "\n"
        << "  encrypted:           " << (analyst.Encrypted ? "yes" : "no") << "\n"
        << "  signed:              " << (analyst.Signed ? "yes" : "no") << "\n"
        << "  PDF/A:               " << (analyst.PdfA.empty() ? "no" : analyst.PdfA) << "\n"
        << "  xref sections:       " << analyst.XRefList.size() << " at";
    for (size_t i = 0; i < analyst.XRefList.size(); ++i) {
        out << (i == 0 ? " " : ", ") << analyst.XRefList[i];
        if (i < analyst.XRefKinds.size()) out << " (" << KindText(analyst.XRefKinds[i]) << ")";
    }
    out << ", newest first\n"
        << "  object streams:      " << analyst.ObjectStreamCount << "\n"
        << "  page tree root:      " << IdText(analyst.FirstPagesID) << "\n"
        << "  first page:          " << IdText(analyst.FirstPageID) << "\n"
        << "  media box:           [" << box[0] << " " << box[1] << " " << box[2] << " " << box[3]
        << "]\n";
}

// Text that may hold bytes of any encoding goes out with invalid UTF-8 replaced.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, bool json, std::ostream& out,
            std::ostream& err) {
    int status = 0;
    bool first = true;
    for (const std::string& file : files) {
        TPDFAnalyst analyst;
        std::string error;
        bool ok = true;
        try {
            analyst.LoadFromFile(file);
        } catch (const std::exception& e) {
            ok = false;
            error = Describe(e);
            status = 1;
        }
        if (json) {
            out << Dump(JsonSummary(file, analyst, ok ? nullptr : &error)) << "\n";
        } else if (ok) {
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
    };
    auto options = std::make_shared<TOptions>();
    CLI::App* info = app.add_subcommand(
        "info", Tr("Print the document summary of each PDF file, or why it cannot be read."));
    UseOurParserTexts(*info);
    info->add_flag("--json", options->Json, Tr("One JSON object per file and line"));
    info->add_option("FILE", options->Files, Tr("PDF files to analyse"))
        ->type_name(Tr("FILE"))
        ->required();
    info->callback([options, &exitStatus] {
        exitStatus = RunInfo(options->Files, options->Json, std::cout, std::cerr);
    });
}

}  // namespace tamsel::cli
