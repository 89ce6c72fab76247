/*
 * Finds how large each image XObject is drawn and which XObject dictionaries name it. It walks the
 * page tree from the catalogue and interprets each page's content, its annotation appearances, the
 * forms they draw and the tiling patterns in their resources. TWalker tracks the current
 * transformation matrix through q, Q, cm and Do, and records for each image the largest width and
 * height that its unit square is mapped to. Objects and decoded streams are cached for the whole
 * walk. Unreadable input, an exceeded limit or a spent operator budget throws TWalkStopped, which
 * FindImageUses turns into a partial result with Complete false.
 */
#include "images/EffectiveResolution.h"

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/DirectValue.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/Security.h"
#include "analysis/StreamObject.h"
#include "optimiser/ContentTokens.h"
#include "optimiser/StreamShrinker.h"

namespace tamsel {

namespace {

using TKind = TDirectValue::TKind;

// A transformation as PDF writes it, [a b c d e f], applied to row vectors.
struct TMatrix {
    // The identity by default; a point (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// First `m`, then `n`.
TMatrix Times(const TMatrix& m, const TMatrix& n) {
    // Row vectors make this the product m·n. With m scaling by 2 and n moving by 10, the result
    // maps x to 2x + 10: scale first, then move.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

std::optional<double> NumberOf(std::string_view text) {
    // from_chars rejects a leading plus, which numbers in content may carry. The whole text must
    // be read and the value finite, so "1.5x" or an overflow gives nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> NumberOf(const TDirectValue* value) {
    if (!value || value->Kind != TKind::Number) return std::nullopt;
    return NumberOf(value->Text);
}

// Forms in forms deeper than this are not followed (the walk then counts as incomplete).
constexpr int kMaxDepth = 16;

// Thrown inside the walk when it must stop short; caught at its top.
struct TWalkStopped {};

// A value as read, with the object in whose text it stands.
struct TPlaced {
    const TDirectValue* Value = nullptr;
    // The object number whose text holds the value, or -1 when unplaced. It tells which object
    // names an XObject and marks page-tree nodes as seen.
    int32_t Container = -1;
};

class TWalker {
  public:
    TWalker(TObjectReader& reader, int64_t budget) : reader_(reader), budget_(budget) {}

    void Walk() {
        const TPDFAnalyst& analyst = reader_.Analyst();
        const TDirectValue& catalogue = Object(analyst.RootID);
        const TPlaced pages = Resolve({catalogue.Find("/Pages"), analyst.RootID});
        // A catalogue without /Pages leaves nothing to walk, so the result counts as incomplete.
        if (!pages.Value) throw TWalkStopped{};
        WalkPageTree(pages);
    }

    TImageUses Result() { return std::move(uses_); }

  private:
    // Parsed objects live in a node-based map, whose elements stay put as it grows. This keeps the
    // pointers held in TPlaced and registered_ valid for the whole walk.
    const TDirectValue& Object(int32_t n) {
        if (const auto found = objects_.find(n); found != objects_.end()) return found->second;
        // Holding more than kMaxObjectsHeld objects, or an object that cannot be opened, stops the
        // walk.
        if (objects_.size() > kMaxObjectsHeld) throw TWalkStopped{};
        TFileStream* in = reader_.Open(n);
        if (!in) throw TWalkStopped{};
        return objects_.emplace(n, ReadDirectValue(*in)).first->second;
    }

    const std::string& StreamData(int32_t n) {
        if (const auto found = streams_.find(n); found != streams_.end()) return found->second;
        // A stream that cannot be read or decoded stops the walk. The bytes of every stream held
        // count towards kMaxStreamBytesHeld.
        auto data = ReadDecodedStream(reader_, n);
        if (!data) throw TWalkStopped{};
        streamBytes_ += data->size();
        if (streamBytes_ > kMaxStreamBytesHeld) throw TWalkStopped{};
        return streams_.emplace(n, std::move(*data)).first->second;
    }

    TPlaced Resolve(TPlaced placed) {
        // Follows one reference; the container becomes the referenced object, since its text now
        // holds the value.
        if (placed.Value && placed.Value->Kind == TKind::Reference) {
            const int32_t n = placed.Value->ReferenceNumber;
            return {&Object(n), n};
        }
        return placed;
    }

    TPlaced Entry(TPlaced dictionary, std::string_view key) {
        // A missing value or a non-dictionary gives an empty placement, so chains of Entry calls
        // need no checks between them.
        if (!dictionary.Value || dictionary.Value->Kind != TKind::Dictionary) return {};
        return Resolve({dictionary.Value->Find(key), dictionary.Container});
    }

    static TMatrix MatrixOf(const TDirectValue* value) {
        TMatrix m;
        // Anything but six numbers counts as the identity.
        if (!value || value->Kind != TKind::Array || value->Items.size() != 6) return m;
        std::array<double, 6> v{};
        for (size_t i = 0; i < 6; ++i) {
            const auto number = NumberOf(&value->Items[i]);
            if (!number) return TMatrix{};
            v[i] = *number;
        }
        return {v[0], v[1], v[2], v[3], v[4], v[5]};
    }

    void WalkPageTree(TPlaced root) {
        struct TNode {
            TPlaced Node;
            TPlaced Resources;
            int Depth;
        };
        // Depth-first with an explicit stack; the order does not matter, since the result keeps
        // only maxima and counts.
        std::vector<TNode> stack{{root, {}, 0}};
        std::unordered_set<int32_t> seen;
        while (!stack.empty()) {
            const TNode node = stack.back();
            stack.pop_back();
            // Each object number is walked once, which breaks cycles in /Kids. Nodes more than 64
            // levels deep are skipped without stopping the walk.
            if (!node.Node.Value || node.Node.Value->Kind != TKind::Dictionary ||
                !seen.insert(node.Node.Container).second || node.Depth > 64) {
                continue;
            }
            TPlaced resources = Entry(node.Node, "/Resources");
            // /Resources is inherited from the nearest ancestor that has one.
            if (!resources.Value) resources = node.Resources;
            const TPlaced kids = Entry(node.Node, "/Kids");
            // A node with a /Kids array is an inner node and is not drawn; any other dictionary is
            // taken as a page. Kids that are not references are skipped.
            if (kids.Value && kids.Value->Kind == TKind::Array) {
                for (const TDirectValue& kid : kids.Value->Items) {
                    if (kid.Kind != TKind::Reference) continue;
                    stack.push_back({Resolve({&kid, kids.Container}), resources, node.Depth + 1});
                }
                continue;
            }
            WalkPage(node.Node, resources);
        }
    }

    void WalkPage(TPlaced page, TPlaced resources) {
        TMatrix base;
        // /UserUnit scales default user space, so sizes come out in default units whatever the
        // page's unit. A zero, negative or missing value keeps the identity.
        if (const auto unit = NumberOf(Entry(page, "/UserUnit").Value); unit && *unit > 0) {
            base = {*unit, 0, 0, *unit, 0, 0};
        }
        const TPlaced contents = Entry(page, "/Contents");
        std::string text;
        // Each part of an array must be a reference. A newline between parts keeps the last token
        // of one part from running into the first token of the next.
        if (contents.Value && contents.Value->Kind == TKind::Array) {
            for (const TDirectValue& part : contents.Value->Items) {
                if (part.Kind != TKind::Reference) throw TWalkStopped{};
                text += StreamData(part.ReferenceNumber);
                text += '\n';
            }
        } else if (const TDirectValue* direct = page.Value->Find("/Contents");
                   direct && direct->Kind == TKind::Reference) {
            text = StreamData(direct->ReferenceNumber);
        }
        Interpret(text, resources, base, 0);
        WalkAnnotations(page, base);
    }

    // An appearance stream is drawn into its annotation's rectangle: its bounding box, through
    // its matrix, is fitted to /Rect.
    void WalkAnnotations(TPlaced page, const TMatrix& base) {
        const TPlaced annotations = Entry(page, "/Annots");
        if (!annotations.Value || annotations.Value->Kind != TKind::Array) return;
        for (const TDirectValue& item : annotations.Value->Items) {
            const TPlaced annotation = Resolve({&item, annotations.Container});
            const TPlaced appearances = Entry(annotation, "/AP");
            if (!appearances.Value || appearances.Value->Kind != TKind::Dictionary) continue;
            const TPlaced rect = Entry(annotation, "/Rect");
            for (const auto& [key, value] : appearances.Value->Entries) {
                // Each entry is one appearance stream, or a dictionary of them by state.
                const TPlaced entry = Resolve({&value, appearances.Container});
                if (!entry.Value || entry.Value->Kind != TKind::Dictionary) continue;
                // An entry with /BBox is itself a stream, drawn only when it is a reference, since
                // its data is read by object number. Otherwise its entries are the per-state
                // streams.
                if (entry.Value->Find("/BBox")) {
                    if (value.Kind == TKind::Reference) DrawAppearance(entry.Container, rect, base);
                    continue;
                }
                for (const auto& [state, form] : entry.Value->Entries) {
                    if (form.Kind == TKind::Reference) {
                        DrawAppearance(form.ReferenceNumber, rect, base);
                    }
                }
            }
        }
    }

    // The box through /Matrix gives a rectangle, and `fit` scales and moves it onto /Rect; the
    // form then draws with /Matrix, then fit, then the page's base. For example, /BBox [0 0 100
    // 50] with an identity matrix and /Rect [10 20 210 120] gives sx = sy = 2 and a move of (10,
    // 20). An image filling the box is then drawn 200 by 100.
    void DrawAppearance(int32_t n, TPlaced rect, const TMatrix& base) {
        const TDirectValue& form = Object(n);
        if (form.Kind != TKind::Dictionary) return;
        const TMatrix matrix = MatrixOf(form.Find("/Matrix"));
        const TPlaced box = Resolve({form.Find("/BBox"), n});
        const auto r = FourNumbers(rect.Value);
        const auto b = FourNumbers(box.Value);
        if (!r || !b) return;
        // The corners of the box through the matrix, and the rectangle that holds them.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const auto& [x, y] : {std::pair{(*b)[0], (*b)[1]}, std::pair{(*b)[2], (*b)[1]},
                                   std::pair{(*b)[0], (*b)[3]}, std::pair{(*b)[2], (*b)[3]}}) {
            const double px = x * matrix.a + y * matrix.c + matrix.e;
            const double py = x * matrix.b + y * matrix.d + matrix.f;
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
        // A box with no width or height cannot be fitted, so its appearance is skipped.
        if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
        // fabs and min accept /Rect corners given in either order.
        const double sx = std::fabs((*r)[2] - (*r)[0]) / (x1 - x0);
        const double sy = std::fabs((*r)[3] - (*r)[1]) / (y1 - y0);
        const TMatrix fit{sx,
                          0,
                          0,
                          sy,
                          std::min((*r)[0], (*r)[2]) - x0 * sx,
                          std::min((*r)[1], (*r)[3]) - y0 * sy};
        // Appearances inherit no resources from the page and start one level deep.
        DrawForm(n, {}, Times(matrix, Times(fit, base)), 1);
    }

    static std::optional<std::array<double, 4>> FourNumbers(const TDirectValue* value) {
        if (!value || value->Kind != TKind::Array || value->Items.size() != 4) return std::nullopt;
        std::array<double, 4> v{};
        for (size_t i = 0; i < 4; ++i) {
            const auto number = NumberOf(&value->Items[i]);
            if (!number) return std::nullopt;
            v[i] = *number;
        }
        return v;
    }

    // A form XObject drawn with `ctm`, which already holds the form's own /Matrix.
    void DrawForm(int32_t n, TPlaced inherited, const TMatrix& ctm, int depth) {
        // Forms nested past kMaxDepth stop the walk rather than being skipped.
        if (depth > kMaxDepth) throw TWalkStopped{};
        const TDirectValue& form = Object(n);
        TPlaced resources = Entry({&form, n}, "/Resources");
        // A form without /Resources uses those of the stream that draws it.
        if (!resources.Value) resources = inherited;
        Interpret(StreamData(n), resources, ctm, depth);
    }

    // The tiling patterns of a resource dictionary draw in the space of the stream that uses
    // them: their /Matrix over that stream's initial matrix.
    void DrawPatterns(TPlaced resources, const TMatrix& base, int depth) {
        const TPlaced patterns = Entry(resources, "/Pattern");
        if (!patterns.Value || patterns.Value->Kind != TKind::Dictionary) return;
        for (const auto& [name, value] : patterns.Value->Entries) {
            if (value.Kind != TKind::Reference) continue;
            const int32_t n = value.ReferenceNumber;
            const TDirectValue& pattern = Object(n);
            const TDirectValue* type =
                pattern.Kind == TKind::Dictionary ? pattern.Find("/PatternType") : nullptr;
            // Only tiling patterns (type 1) have content of their own. Each is interpreted with
            // its own resources alone, every time a stream with these resources is interpreted,
            // whether or not the stream paints with it.
            if (!type || type->Integer() != 1) continue;
            if (depth + 1 > kMaxDepth) throw TWalkStopped{};
            const TPlaced own = Entry({&pattern, n}, "/Resources");
            Interpret(StreamData(n), own, Times(MatrixOf(pattern.Find("/Matrix")), base),
                      depth + 1);
        }
    }

    void Spend() {
        // Each operator costs one; spending the whole budget stops the walk.
        if (--budget_ < 0) throw TWalkStopped{};
    }

    void Interpret(std::string_view text, TPlaced resources, const TMatrix& base, int depth) {
        const TPlaced xobjects = Entry(resources, "/XObject");
        // Each dictionary counts once, however often its streams are drawn.
        if (xobjects.Value && xobjects.Value->Kind == TKind::Dictionary &&
            registered_.insert(xobjects.Value).second) {
            for (const auto& [name, value] : xobjects.Value->Entries) {
                if (value.Kind == TKind::Reference) {
                    // NamedIn is keyed by the named object, then by the object holding the
                    // dictionary. A name in a page's direct /Resources counts against that page,
                    // and one in a referenced dictionary counts against the dictionary's own
                    // object.
                    ++uses_.NamedIn[value.ReferenceNumber][xobjects.Container];
                }
            }
        }
        DrawPatterns(resources, base, depth);
        std::vector<TMatrix> saved;
        // The matrix and the q stack are local, so whatever a stream leaves unbalanced never
        // reaches the stream that drew it.
        TMatrix ctm = base;
        std::vector<std::string_view> operands;
        size_t start = 0;
        while (start < text.size()) {
            // Tokens restart at `start`, which moves past each inline image. When the tokens end
            // normally, start stays at the end and the loop finishes.
            TContentTokens tokens(text.substr(start));
            std::string_view token;
            start = text.size();
            for (;;) {
                const auto more = tokens.Next(token);
                // A token error stops the walk; false means the text has ended.
                if (!more) throw TWalkStopped{};
                if (!*more) break;
                const char first = token.front();
                // Anything not starting like a number, name, string or delimiter is taken as an
                // operator. Operands pile up until the next operator and are cleared after it.
                const bool operand = first == '/' || first == '(' || first == '<' || first == '>' ||
                                     first == '[' || first == ']' || first == '-' || first == '+' ||
                                     first == '.' || (first >= '0' && first <= '9');
                if (operand) {
                    operands.push_back(token);
                    continue;
                }
                Spend();
                if (token.starts_with("BI")) {
                    // The tokens stop at an inline image: the walk goes on after its "EI".
                    start = AfterInlineImage(text, static_cast<size_t>(token.data() - text.data()));
                    break;
                }
                if (token == "q") {
                    if (saved.size() > 4096) throw TWalkStopped{};
                    saved.push_back(ctm);
                } else if (token == "Q") {
                    if (!saved.empty()) {
                        ctm = saved.back();
                        saved.pop_back();
                    }
                } else if (token == "cm") {
                    if (operands.size() < 6) throw TWalkStopped{};
                    std::array<double, 6> v{};
                    for (size_t i = 0; i < 6; ++i) {
                        // cm takes its six operands from the end of the list, and the new matrix
                        // applies before the current one.
                        const auto number = NumberOf(operands[operands.size() - 6 + i]);
                        if (!number) throw TWalkStopped{};
                        v[i] = *number;
                    }
                    ctm = Times({v[0], v[1], v[2], v[3], v[4], v[5]}, ctm);
                } else if (token == "Do") {
                    // Do needs a name as its last operand.
                    if (operands.empty() || operands.back().front() != '/') throw TWalkStopped{};
                    Draw(xobjects, operands.back(), resources, ctm, depth);
                }
                operands.clear();
            }
        }
    }

    // Where the content goes on after the inline image whose "BI" stands at `at`: past white
    // space, "EI" and white space (or the end) after its "ID".
    static size_t AfterInlineImage(std::string_view text, size_t at) {
        auto white = [](char c) { return content_tokens::IsWhite(c); };
        // ID counts only with white space on both sides, and EI only with white space before it
        // and white space or the end of text after. In "BI /W 1 ID xy EI Q" the scan finds ID,
        // then EI, and returns the offset just past EI. A missing ID or EI stops the walk.
        size_t data = text.find("ID", at + 2);
        while (data != std::string_view::npos &&
               !(white(text[data - 1]) && data + 2 < text.size() && white(text[data + 2]))) {
            data = text.find("ID", data + 2);
        }
        if (data == std::string_view::npos) throw TWalkStopped{};
        // The search for EI starts past ID and the white byte after it.
        for (size_t end = text.find("EI", data + 3); end != std::string_view::npos;
             end = text.find("EI", end + 2)) {
            if (white(text[end - 1]) && (end + 2 == text.size() || white(text[end + 2]))) {
                return end + 2;
            }
        }
        throw TWalkStopped{};
    }

    void Draw(TPlaced xobjects, std::string_view name, TPlaced resources, const TMatrix& ctm,
              int depth) {
        // A Do with no XObject dictionary in the resources stops the walk.
        if (!xobjects.Value || xobjects.Value->Kind != TKind::Dictionary) throw TWalkStopped{};
        const TDirectValue* value = xobjects.Value->Find(name);
        if (!value) return;  // names nothing: draws nothing
        if (value->Kind != TKind::Reference) throw TWalkStopped{};
        const int32_t n = value->ReferenceNumber;
        const TDirectValue& xobject = Object(n);
        const TDirectValue* subtype =
            xobject.Kind == TKind::Dictionary ? xobject.Find("/Subtype") : nullptr;
        if (!subtype) return;
        if (subtype->IsName("/Image")) {
            TDrawnSize& drawn = uses_.Drawn[n];
            // An image fills the unit square, so its drawn sides are the lengths of (a, b) and (c,
            // d). cm 200 0 0 100 gives 200 by 100, and a rotation keeps those lengths. Each image
            // keeps the largest of each side seen.
            drawn.Width = std::max(drawn.Width, std::hypot(ctm.a, ctm.b));
            drawn.Height = std::max(drawn.Height, std::hypot(ctm.c, ctm.d));
        } else if (subtype->IsName("/Form")) {
            // A form's /Matrix applies before the current matrix, and the form inherits the
            // drawing stream's resources.
            DrawForm(n, resources, Times(MatrixOf(xobject.Find("/Matrix")), ctm), depth + 1);
        }
    }

    // What the walk keeps in memory at most: objects read and content streams decoded.
    static constexpr size_t kMaxObjectsHeld = size_t{1} << 20;
    // That is 1,048,576 objects and 512 MiB of decoded content.
    static constexpr size_t kMaxStreamBytesHeld = size_t{512} << 20;

    TObjectReader& reader_;
    int64_t budget_;
    TImageUses uses_;
    std::unordered_map<int32_t, TDirectValue> objects_;
    std::unordered_map<int32_t, std::string> streams_;
    size_t streamBytes_ = 0;
    // Addresses of the XObject dictionaries already counted.
    std::unordered_set<const TDirectValue*> registered_;
};

}  // namespace

std::optional<std::string> ReadDecodedStream(TObjectReader& reader, int32_t n) {
    try {
        const TPDFAnalyst& analyst = reader.Analyst();
        const TObjectLocation at = analyst.Locate(n);
        // Only objects stored directly in the file are read; any other location gives nothing.
        if (at.Kind != TObjectLocation::TKind::InFile) return std::nullopt;
        TFileStream& file = reader.File();
        file.Seek(at.Offset);
        // A separate reader resolves an indirect /Length while `file` stays at the stream. A
        // length of zero or less is passed on as -1.
        TObjectReader& lengths = reader.Nested();
        // The file's reader decrypts the data and undoes Flate alone; the data as decrypted is
        // taken from its hook, and the shrinker's filter chain undoes every filter it knows.
        std::string raw;
        TDirectValue dictionary;
        const auto decrypt = StreamDecryption(analyst.Security.get(), reader.Generation(n));
        try {
            ReadStreamObject(
                file,
                [&lengths](int32_t length) {
                    const int64_t value = lengths.ReadObjectInteger(length);
                    return value > 0 ? value : -1;
                },
                TMessage{},
                [&](std::string_view data, int32_t number, const TDirectValue& found) {
                    // The hook keeps the data, decrypted when the file has security, together with
                    // the stream's dictionary, and hands back an empty string.
                    raw = decrypt ? decrypt(data, number, found) : std::string(data);
                    dictionary = found;
                    return std::string();
                },
                [&analyst](TFileStream& in, int64_t start, int64_t length) {
                    return analyst.StreamDataLength(in, start, length);
                });
        } catch (const std::exception&) {
            // Decoding nothing may fail; what the hook took is what counts.
        }
        if (dictionary.Kind != TKind::Dictionary) return std::nullopt;
        // The stream is rebuilt as a standalone object around the raw data, so DecodeStreamObject
        // can apply the dictionary's filters, with the raw size as its length.
        const std::string object =
            "1 0 obj\n" + dictionary.Write() + "\nstream\n" + raw + "\nendstream\nendobj\n";
        auto decoded = DecodeStreamObject(object, static_cast<int64_t>(raw.size()));
        if (!decoded) return std::nullopt;
        return std::move(decoded->Data);
    } catch (const std::exception&) {
        // Any failure while reading gives nothing, which StreamData turns into a stop.
        return std::nullopt;
    }
}

TImageUses FindImageUses(TObjectReader& reader, int64_t operatorBudget) {
    TWalker walker(reader, operatorBudget);
    bool complete = true;
    try {
        walker.Walk();
    } catch (const TWalkStopped&) {
        // Uses gathered before a stop are kept. A standard exception is treated the same way, so a
        // result is returned with Complete telling whether the walk finished.
        complete = false;
    } catch (const std::exception&) {
        complete = false;
    }
    TImageUses uses = walker.Result();
    uses.Complete = complete;
    return uses;
}

}  // namespace tamsel
