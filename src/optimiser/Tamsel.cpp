// The optimisation run: checks, the marking pass, the copy pass, the closing steps.
#include "optimiser/Tamsel.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>

#include "analysis/Damage.h"
#include "analysis/Security.h"
#include "optimiser/Layout.h"
#include "optimiser/Linearization.h"
#include "optimiser/RunProgress.h"
#include "optimiser/ShrinkStage.h"
#include "optimiser/TamselOutputFile.h"
#include "optimiser/TamselRunState.h"
#include "optimiser/TamselWriteRefusal.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

namespace tamsel {

namespace {
// The strongest run groups objects by kind from this many objects in object streams on.
constexpr size_t kGroupedFrom = 100;
}  // namespace

TTamsel::TTamsel() = default;
TTamsel::~TTamsel() = default;

void TTamsel::Execute(TPDFAnalyst* Analyst, const std::string& OutputName,
                      const std::atomic<bool>* CancelFlag, const TProgressProc& Progress,
                      ::tamsel::PhaseWindow* PhaseWindow, TCleanResult& CleanResult) {
    CleanResult = TCleanResult{};
    if (!Analyst) throw Exception(kMsgNoAnalyst);
    // Encryption that no security handler here opens is refused as any other unknown form.
    if (Analyst->Failed || (Analyst->Encrypted && !Analyst->Security) || !Analyst->Stream ||
        Analyst->ObjectCount < 0) {
        throw Exception(kMsgUnsupported);
    }
    // Any rewrite invalidates a signature: it must not happen unasked, nor leave a file behind.
    if (Analyst->Signed && !AllowSigned) throw Exception(kMsgSigned);
    CheckWritable(OutputName, Analyst->Stream.get());
    CleanResult.SignaturesVoided = Analyst->Signed;
    this->Analyst = Analyst;
    plan_.Begin(*Analyst, MaxCompression, KeepMetadata || !Analyst->PdfA.empty());

    TOutputFile output(OutputName);
    output.Stream().Write("%PDF-" + OutputVersion() + "\n");

    // From here on the closing steps run however the passes end.
    bool completed = false;
    std::exception_ptr error;
    try {
        CleanResult.Cancelled = false;
        CleanResult.MaxCompression = MaxCompression;
        CleanResult.Repaired = Analyst->Repaired;
        CleanResult.RepairReason = Analyst->RepairReason;
        RunState run{CancelFlag, Progress, PhaseWindow, CleanResult, output.Stream()};
        // A cancel that came after the last progress report (while the strongest run waited
        // for its last streams) still stops the run: nothing has taken the output's name yet.
        completed = RunPasses(run) && !(Progress && CancelFlag && CancelFlag->load());
    } catch (const TRunCancelled&) {
        completed = false;
    } catch (...) {
        error = std::current_exception();
    }

    CleanResult.SizeDecrease = Analyst->Stream->Size() - output.Stream().Size();
    try {
        output.Close();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (Progress) Progress(0, 100, 100, true);
    reader_.reset();
    linear_.reset();
    plan_.Release();
    // The temporary file goes with `output`.
    if (error) std::rethrow_exception(AsWriteRefusal(error));
    if (!completed) {
        CleanResult.Cancelled = true;
        return;
    }
    output.Commit();
}

bool TTamsel::RunPasses(RunState& run) {
    TPDFAnalyst& analyst = *Analyst;
    const int32_t objectCount = analyst.ObjectCount;
    run.SetPhase(TRunPhase::Examining);

    TBits marked(int64_t{objectCount} + 1);
    if (analyst.IsValidID(analyst.RootID)) marked.Set(analyst.RootID);
    if (analyst.IsValidID(analyst.InfoID)) marked.Set(analyst.InfoID);

    // Marking pass. Entries that do not lead to their own header are neither scanned, counted
    // nor copied.
    {
        TObjectReader reader(analyst);
        for (int32_t i = 1; i < objectCount; ++i) {
            if (plan_.MayBeInUse(i) && MarkObject(reader, i, marked)) plan_.InUse.Set(i);
            if (!ProgressAndCancelCheck(run, i)) return false;
        }
        if (MaxCompression) MarkReachable(reader, marked);
    }
    // The output is encrypted as the input was: its /Encrypt dictionary goes with it, named by
    // the trailer alone.
    const bool encrypts = analyst.Security && !Decrypt;
    plan_.OutputEncryption = encrypts ? analyst.Security.get() : nullptr;
    plan_.OutputObjectStreams = WritesModernLayout();
    plan_.SealStreamsLater = encrypts && (MaxCompression || Images.Lossy());
    if (encrypts) marked.Set(analyst.EncryptID);
    run.result.Encrypted = encrypts;
    int32_t unused = 0;
    for (int32_t i = 1; i < objectCount; ++i) {
        if (plan_.InUse.Get(i) && !marked.Get(i)) ++unused;
    }
    run.result.UnusedObjects = unused;
    if (plan_.KeepsMetadata()) {
        // PDF/A conformance is claimed in that stream: without it the file would not be PDF/A.
        run.result.MetadataKeptForPdfA = !analyst.PdfA.empty();
    } else if (analyst.MetadataID != -1) {
        // The catalogue's /Metadata goes in any case. The object it names goes too, unless the
        // file needs it for more: the trailer or another key names it (a /Metadata that names
        // the page tree must not take the pages with it).
        const int32_t metadata = analyst.MetadataID;
        if (analyst.IsValidID(metadata) && !plan_.Findings.metadataNamedOtherwise &&
            metadata != analyst.RootID && metadata != analyst.InfoID) {
            marked.Clear(metadata);
        }
        run.result.MetadataRemoved = true;
    }

    run.SetPhase(MaxCompression ? TRunPhase::Merging : TRunPhase::Optimising);
    NumberSurvivors(marked);
    if (NewNumber(analyst.RootID) < 0) {
        if (plan_.IsBrokenEntry(analyst.RootID))
            throw EDamagedFile(BrokenEntryMessage(analyst.RootID));
        throw Exception(ObjectMessage(TMessageId::NoCatalogue, analyst.RootID));
    }
    if (plan_.IsBrokenEntry(analyst.InfoID)) throw EDamagedFile(BrokenEntryMessage(analyst.InfoID));
    // The copier renumbers references only: a /Pages that is none (a bare number) would name
    // the wrong object in the output, and a page tree without a new number (an entry listed as
    // free) would leave a file without pages.
    if (!plan_.Findings.catalogueNamesPageTree || NewNumber(analyst.FirstPagesID) < 0) {
        if (plan_.IsBrokenEntry(analyst.FirstPagesID))
            throw EDamagedFile(BrokenEntryMessage(analyst.FirstPagesID));
        throw Exception(ObjectMessage(TMessageId::NoPageTree, analyst.FirstPagesID));
    }

    // One reader for the merge and the writing: the object streams it has decoded serve both.
    reader_ = std::make_unique<TObjectReader>(analyst);
    if (MaxCompression) {
        if (!MergeDuplicates(run, marked)) return false;
        run.SetPhase(TRunPhase::Optimising);
    }
    // Numbers are final before any object is rendered: fonts converted below carry them.
    linear_.reset();
    if (WantsLinearized()) linear_ = PlanLinearization(marked);
    run.result.Linearized = linear_ != nullptr;
    // The strongest run's threads: the font pass and the shrink stage share them.
    std::shared_ptr<TCompressionPool> pool;
    if (MaxCompression || Images.Lossy()) {
        pool = CompressionPool ? CompressionPool : std::make_shared<TCompressionPool>(Threads);
    }
    if (MaxCompression && !KeepFonts) ConvertFonts(run, *pool);
    run.result.ImageMode = Images.Mode;
    if (Images.Lossy()) {
        PlanLossyImages();
        run.result.ImagesLeft = plan_.LossyImages.ImagesLeft;
    }
    for (const auto& cut : plan_.Findings.cutLengths) {
        if (NewNumber(cut.first) > 0 && !plan_.IsMergedAway(cut.first)) ++run.result.StreamsCut;
    }
    return WriteObjects(run, marked, pool);
}

bool TTamsel::WriteObjects(RunState& run, const TBits& marked,
                           const std::shared_ptr<TCompressionPool>& pool) {
    // Only where numbering leaves the input's order does the writer need a table of it. A
    // linearized output also has numbers that no survivor takes (the layout's own objects).
    std::vector<int32_t> byNewNumber;
    if (!NumbersFollowInput() || linear_) {
        byNewNumber.assign(static_cast<size_t>(plan_.Survivors) + 1, -1);
        for (int32_t i = 1; i < Analyst->ObjectCount; ++i) {
            if (plan_.Survives(i, marked)) byNewNumber[static_cast<size_t>(NewNumber(i))] = i;
        }
    }
    int32_t inputOrder = 0;
    auto survivorNumbered = [&](uint32_t number) {
        if (!byNewNumber.empty()) return byNewNumber[number];
        do ++inputOrder;
        while (!plan_.Survives(inputOrder, marked));
        return inputOrder;
    };

    const auto objects = static_cast<uint32_t>(plan_.Survivors);
    // PDF/A-1 must stay classic, so the strongest run compresses streams anew in either layout.
    const std::unique_ptr<TLayout> layout = linear_ ? TLayout::Linearized(run.output, *linear_)
                                            : WritesModernLayout()
                                                ? TLayout::ObjectStreams(run.output, objects)
                                                : TLayout::Classic(run.output, objects);
    if (const TSecurityHandler* security = plan_.OutputEncryption) {
        layout->SealObjectStreams([security](std::string_view data, uint32_t number) {
            return security->Encrypt(data, static_cast<int32_t>(number), 0, TCryptUse::Stream);
        });
    }
    // The strongest run's bar goes by work done (see TWorkMeter); a shrunk object's work is
    // done when the stage hands it on, which may be long after it was submitted.
    std::optional<TWorkMeter> meter;
    std::unordered_map<uint32_t, int64_t> workInFlight;
    auto reportWork = [&run, &meter](int64_t work) {
        if (meter->Done(work) && run.progress) run.progress(0, 100, meter->Position(), false);
    };
    std::optional<TShrinkStage> shrinking;
    if (pool) {
        meter.emplace(*Analyst);
        for (int32_t i = 1; i < Analyst->ObjectCount; ++i) {
            if (plan_.Survives(i, marked)) meter->Expect(meter->WorkOf(i));
        }
        shrinking.emplace(
            pool, run.WaitCancel(), run.result,
            [&layout, &workInFlight, &reportWork](uint32_t number, std::string_view object) {
                layout->PlaceWritten(number, object);
                if (const auto work = workInFlight.find(number); work != workInFlight.end()) {
                    reportWork(work->second);
                    workInFlight.erase(work);
                }
            },
            TDecodeBudget::ForInputSize(static_cast<uint64_t>(Analyst->Stream->Size())));
    }
    // JBIG2 came with PDF 1.4: older outputs keep to the filters their readers know.
    const std::string version = OutputVersion();
    const bool allowJbig2 =
        version.size() >= 3 && (version[0] > '1' || (version[0] == '1' && version[2] >= '4'));
    auto scratch = TFileStream::CreateInMemory("object");
    // One renderer for every object, made once: it reads which object from `current`.
    struct {
        int32_t n;
        uint32_t number;
    } current{};
    const TLayout::TRender render = [this, &current](TFileStream& sink) {
        CopyObjectAndMoveOn(current.n, current.number, sink);
    };
    const int32_t last = Analyst->ObjectCount - 1;
    for (uint32_t number = 1; number <= objects; ++number) {
        const int32_t n = survivorNumbered(number);
        if (n < 0) continue;  // one of the linearized layout's own objects
        current = {n, number};
        const bool hasStreamData = plan_.StreamObjects.Get(n);
        const auto converted = plan_.ConvertedFonts.find(n);
        const auto lossy = plan_.LossyImages.Images.find(n);
        const bool lossyImage = lossy != plan_.LossyImages.Images.end();
        // Without --max only the lossy lever's images go to the stage, and the streams of an
        // encrypted file, which are sealed there (the layout writes them decrypted).
        const bool staged = MaxCompression || lossyImage || plan_.SealStreamsLater;
        const bool shrunk =
            shrinking && staged && (converted != plan_.ConvertedFonts.end() || hasStreamData);
        if (shrunk) {
            TShrinkRequest request;
            if (converted != plan_.ConvertedFonts.end()) {
                request.Object = std::move(converted->second.Object);
                request.DataLength = converted->second.DataLength;
                request.ReplacedSize = converted->second.CopiedSize;
            } else {
                const TRenderedObject copied = CopyObjectAndMoveOn(n, number, *scratch);
                request.Object = scratch->TakeMemory();
                request.DataLength = copied.DataLength;
                request.BaselineJpeg = BaselineJpeg;
                request.AllowJbig2 = allowJbig2;
                request.IsContent = plan_.ContentStreams.Size() > n && plan_.ContentStreams.Get(n);
                request.LossyOnly = !MaxCompression;
                if (lossyImage) {
                    request.Lossy = lossy->second;
                    request.JpegQuality = Images.Quality;
                }
            }
            // A converted font program was made from the decrypted data too.
            if (const TSecurityHandler* security = plan_.OutputEncryption) {
                request.Seal = [security, number](std::string_view data,
                                                  const TDirectValue& dictionary) {
                    const auto written = static_cast<int32_t>(number);
                    const TStreamCrypt crypt = StreamCryptOf(dictionary, written);
                    return security->Encrypt(data, written, 0, crypt.Use, crypt.Filter);
                };
            }
            workInFlight.emplace(number, meter->WorkOf(n));
            shrinking->Submit(number, std::move(request));
        } else {
            // The /Encrypt dictionary never goes into an object stream.
            layout->Place(number, hasStreamData || n == Analyst->EncryptID, render);
        }
        if (meter) {
            if (!shrunk) reportWork(meter->WorkOf(n));
            if (run.progress && run.cancelFlag && run.cancelFlag->load()) return false;
        } else if (!ProgressAndCancelCheck(
                       run, MulDiv(static_cast<int32_t>(number), last, plan_.Survivors))) {
            // The bar goes as far through the input as the writer has come through the
            // survivors.
            return false;
        }
    }
    if (shrinking) shrinking->Finish();
    TTrailerFacts trailer;
    trailer.Root = static_cast<uint32_t>(NewNumber(Analyst->RootID));
    trailer.Info = static_cast<uint32_t>(std::max(NewNumber(Analyst->InfoID), 0));
    trailer.ID = Analyst->TrailerID;
    if (plan_.OutputEncryption) {
        trailer.Encrypt = static_cast<uint32_t>(std::max(NewNumber(Analyst->EncryptID), 0));
    }
    layout->Finish(trailer);
    return true;
}

bool TTamsel::WantsLinearized() const {
    switch (Linearize) {
        case TLinearizeMode::Always:
            return true;
        case TLinearizeMode::Never:
            return false;
        case TLinearizeMode::Preserve:
            break;
    }
    return MaxCompression && StartsLinearized(*Analyst->Stream);
}

bool TTamsel::WritesModernLayout() const {
    // PDF/A-1 forbids object streams and cross-reference streams, whatever was asked. A file
    // that claims part 1 but has them already is no PDF/A-1 file: the strongest run writes it
    // as any other (classic, it came out larger than it came in).
    const std::string& pdfA = Analyst->PdfA;
    const bool claimsPartOne =
        !pdfA.empty() && pdfA[0] == '1' && (pdfA.size() == 1 || pdfA[1] > '9');
    if (claimsPartOne && !(MaxCompression && Analyst->IsModern())) return false;
    if (MaxCompression) return true;
    switch (ObjectStreams) {
        case TObjectStreamMode::Generate:
            return true;
        case TObjectStreamMode::Disable:
            return false;
        case TObjectStreamMode::Preserve:
            break;
    }
    return Analyst->IsModern();
}

std::string TTamsel::OutputVersion() const {
    const std::string& version = Analyst->Version;
    const bool below15 =
        version.size() >= 3 && (version[0] < '1' || (version[0] == '1' && version[2] < '5'));
    return WritesModernLayout() && below15 ? "1.5" : version;
}

bool TTamsel::ProgressAndCancelCheck(RunState& run, int32_t i) {
    // Without a callback nothing is reported and nothing can stop the run.
    if (!run.progress || i % 10 != 0) return true;
    run.progress(0, 100, MulDiv(i, 100, Analyst->ObjectCount - 1), false);
    return !(run.cancelFlag && run.cancelFlag->load());
}

void TTamsel::NumberSurvivors(const TBits& marked) {
    // Survivors keep their order, so the new number of object i is its rank among them. The
    // strongest run's modern layout numbers the objects without stream data first: their
    // entries in the cross-reference stream then differ row to row only in their index, which
    // the PNG Up predictor turns into runs that deflate to almost nothing. Among them, objects
    // of one kind stand together, since the object streams hold them in number order: their
    // keys repeat from one object to the next (see the README's benchmarks). Kinds come in the
    // order in which they first appear.
    plan_.NewNumbers.assign(static_cast<size_t>(Analyst->ObjectCount), -1);
    int32_t next = 0;
    if (NumbersFollowInput()) {
        for (int32_t i = 1; i < Analyst->ObjectCount; ++i) {
            if (plan_.Survives(i, marked)) plan_.NewNumbers[static_cast<size_t>(i)] = ++next;
        }
    } else {
        std::vector<int32_t> compressed;
        for (int32_t i = 1; i < Analyst->ObjectCount; ++i) {
            if (plan_.Survives(i, marked) && !plan_.StreamObjects.Get(i)) compressed.push_back(i);
        }
        if (compressed.size() >= kGroupedFrom) {
            std::stable_sort(compressed.begin(), compressed.end(), [this](int32_t a, int32_t b) {
                return plan_.Kinds[static_cast<size_t>(a)] < plan_.Kinds[static_cast<size_t>(b)];
            });
        }
        for (int32_t i : compressed) plan_.NewNumbers[static_cast<size_t>(i)] = ++next;
        for (int32_t i = 1; i < Analyst->ObjectCount; ++i) {
            if (plan_.Survives(i, marked) && plan_.StreamObjects.Get(i))
                plan_.NewNumbers[static_cast<size_t>(i)] = ++next;
        }
    }
    plan_.Survivors = next;
    // A merged object's references name the object it equals.
    for (const auto& merged : plan_.MergeTargets) {
        plan_.NewNumbers[static_cast<size_t>(merged.first)] =
            NewNumber(plan_.MergeTarget(merged.first));
    }
}

bool TTamsel::NumbersFollowInput() const {
    // The strongest run's object streams take the objects without stream data first.
    return !(MaxCompression && WritesModernLayout());
}

bool TTamsel::WritesLengthDirectly(int32_t target, int32_t length) const {
    return plan_.WritesLengthDirectly(target, length);
}

void TTamsel::CopyObject(int32_t n, uint32_t number, TFileStream& output) {
    TObjectReader reader(*Analyst);
    RenderObject(reader, plan_, n, number, output);
}

TRenderedObject TTamsel::CopyObjectAndMoveOn(int32_t n, uint32_t number, TFileStream& output) {
    return RenderObject(*reader_, plan_, n, number, output);
}

void TTamsel::PlanLossyImages() {
    TObjectReader reader(*Analyst);
    TLossyRunView view;
    view.Written = [this](int32_t n) {
        return plan_.InUse.Size() > n && plan_.InUse.Get(n) && NewNumber(n) > 0 &&
               !plan_.IsMergedAway(n);
    };
    view.MergeTarget = [this](int32_t n) { return plan_.MergeTarget(n); };
    view.NewNumber = [this](int32_t n) { return NewNumber(n); };
    plan_.LossyImages = ::tamsel::PlanLossyImages(reader, Images, view);
}

int32_t TTamsel::NewNumber(int32_t n) const {
    return plan_.NewNumber(n);
}

}  // namespace tamsel
