// What the core tells the user, as an id with its values: each front end renders it in its own
// language (the window in Japanese, the command line in the user's language).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel {

enum class TMessageId {
    Text,  // a text outside the catalogue (a programming error's detail), shown as it is
    // The report after a run.
    ReportCancelled,
    ReportCompleted,
    ReportUnusedObjects,
    ReportXRefSections,
    ReportMetadataRemoved,
    ReportMetadataKept,
    ReportStreamsCut,
    ReportRecompressed,
    ReportMerged,
    ReportSignaturesVoid,
    ReportRepaired,  // its reason stands in it as {reason} (WithReason)
    ReportEncrypted,
    ReportLinearized,
    ReportImages,
    ReportFonts,
    ReportKeptUnchanged,
    // Lossy images, one line per preset: resampled, written as JPEG, bytes, lowest SSIM.
    ReportImagesPrint,
    ReportImagesEbook,
    ReportImagesScreen,
    ReportImagesLeft,
    ReportObjects,
    ReportSizeDecrease,
    // What a run is doing.
    PhaseExamining,
    PhaseOptimising,
    // Why an output cannot be written.
    InUse,
    OverwritesInput,
    ReadOnly,
    FolderMissing,
    NoPermission,
    DiskFull,
    NotAFile,
    CannotWrite,
    // Why a run does not start.
    NoAnalyst,
    Unsupported,
    Signed,
    // What the file system refused; the last value is the system's error number.
    CannotOpen,
    NotRegularFile,
    LockedFile,
    CannotCreate,
    ReadFailed,
    ShortRead,
    WriteFailed,
    SyncFailed,
    // Why a file cannot be read.
    Damaged,
    NotPdf,
    UnsupportedFile,
    NoEof,
    NoXRefOffset,
    BadFirstNumber,
    BadEntryCount,
    BadTrailer,
    NoRoot,
    NoPages,
    BadXRefOffset,
    BadRoot,
    BadPrev,
    BadInfo,
    Malformed,
    BadObjectID,
    NothingToRepair,
    // Encrypted files.
    PasswordNeeded,
    WrongPassword,
    CryptoFailed,
    CannotEncrypt,
    // What is wrong with a stream that holds structure (object streams, cross-reference
    // streams); the value is the object's number.
    NotAStream,
    StreamFilter,
    StreamPredictor,
    StreamUndecodable,
    StreamTooLarge,
    BadObjectStream,
    ObjectStreamsTooDeep,
    XRefStreamSize,
    XRefStreamWidths,
    XRefStreamIndex,
    XRefStreamData,
    CryptFilterNotFirst,
    UnknownCryptFilter,
    // Why an object cannot be copied; the value is its number.
    BrokenEntry,
    ObjectRunsOut,
    StreamLength,
    NoCatalogue,
    StreamInObjectStream,
    NoPageTree,
    // What the output's table cannot do.
    ZeroSize,
    OutOfMemory,
    Count_
};

struct TMessage {
    TMessageId Id = TMessageId::Text;
    std::vector<std::string> Values;
    // The system's error number whose text is the cause, 0 when the message names none.
    int ErrorNumber = 0;
};

// `id` about the object numbered `objectNumber`, its one value.
TMessage ObjectMessage(TMessageId id, int64_t objectNumber);

// `id` with `reason` in it as {reason}: the values are the reason's id and then its own values,
// the error number is the reason's.
TMessage WithReason(TMessageId id, const TMessage& reason);

// The reason that WithReason put in `message`.
TMessage ReasonOf(const TMessage& message);

}  // namespace tamsel
