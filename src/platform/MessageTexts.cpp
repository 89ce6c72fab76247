/*
 * Holds one English and one Japanese format per message id and turns a TMessage into text in
 * either language. A compile-time check keeps the table in the order of TMessageId, so MessageText
 * can index it by the id's value. WithReason packs a nested message into the values, and ReasonOf
 * unpacks it again. RenderEnglish and RenderJapanese look up the format, render any nested reason
 * by calling themselves on it, and let FillMessage replace the placeholders. The {cause} text
 * comes from the message's system error number.
 */
#include "platform/MessageTexts.h"

#include "platform/Exceptions.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace tamsel {

namespace {

using Id = TMessageId;

// One row of the catalogue. Lookup goes by position, not by Key; Key is there so that InIdOrder
// can prove each row sits at its id's index.
struct TEntry {
    Id Key;
    TMessageText Text;
};

// In the order of TMessageId, which a static check below holds to.
constexpr std::array kTexts = {
    TEntry{Id::Text, {"{1}", "{1}"}},
    TEntry{Id::ReportCancelled, {"% Cancelled.", "% キャンセルされました。m(_ _)m"}},
    TEntry{Id::ReportCompleted, {"% Optimisation completed.", "% 最適化が完了しました。"}},
    TEntry{Id::ReportUnusedObjects,
           {" - Unused objects removed: {1}.", " ・{1}個の未使用オブジェクトを削除しました。"}},
    TEntry{
        Id::ReportXRefSections,
        {" - Cross-reference tables removed: {1}.", " ・{1}個の相互参照テーブルを削除しました。"}},
    TEntry{Id::ReportMetadataRemoved,
           {" - Removed the document metadata.", " ・文書メタデータを削除しました。"}},
    TEntry{Id::ReportMetadataKept,
           {" - Kept the document metadata: the file is a PDF/A document.",
            " ・PDF/A 文書のため、文書メタデータを残しました。"}},
    TEntry{Id::ReportStreamsCut,
           {" - Streams whose /Length ran past their endstream, cut there: {1}.",
            " ・{1}個のストリームの /Length が endstream を越えていたため、endstream "
            "までをデータとしました。"}},
    TEntry{Id::ReportRecompressed,
           {" - Streams recompressed: {1} ({2} bytes less).",
            " ・{1}個のストリームを再圧縮しました ({2} バイト減少)。"}},
    TEntry{Id::ReportMerged,
           {" - Duplicate objects merged: {1} ({2} bytes less).",
            " ・{1}個の重複オブジェクトを統合しました ({2} バイト減少)。"}},
    TEntry{Id::ReportSignaturesVoid,
           {" - The file's digital signatures are no longer valid.",
            " ・電子署名は無効になりました。"}},
    TEntry{Id::ReportRepaired,
           {" - Repaired the damaged file ({reason}).",
            " ・壊れていたファイルを修復しました ({reason})。"}},
    TEntry{Id::ReportEncrypted,
           {" - Kept the input's encryption.", " ・暗号化は入力ファイルのまま保持しました。"}},
    TEntry{Id::ReportLinearized,
           {" - Optimised for Fast Web View.", " ・高速 Web 表示用に最適化しました。"}},
    TEntry{Id::ReportImages,
           {" - Of these, images recompressed: {1} ({2} bytes less).",
            " ・うち{1}個の画像を再圧縮しました ({2} バイト減少)。"}},
    TEntry{Id::ReportFonts,
           {" - Fonts made smaller: {1} ({2} bytes less).",
            " ・{1}個のフォントを縮小しました ({2} バイト減少)。"}},
    TEntry{Id::ReportKeptUnchanged,
           {" - Objects kept as they were (damaged or too costly to shrink): {1}.",
            " ・壊れているか大きすぎるため、そのまま残したオブジェクト: {1} 個"}},
    TEntry{Id::ReportImagesPrint,
           {" - Images for print: {1} resampled, {2} written as JPEG ({3} bytes less; lowest "
            "SSIM {4}).",
            " ・印刷向けの画像: {1}個の解像度を下げ、{2}個を JPEG で書き直しました ({3} "
            "バイト減少、最低 SSIM {4})。"}},
    TEntry{Id::ReportImagesEbook,
           {" - Images for e-books: {1} resampled, {2} written as JPEG ({3} bytes less; lowest "
            "SSIM {4}).",
            " ・電子書籍向けの画像: {1}個の解像度を下げ、{2}個を JPEG で書き直しました ({3} "
            "バイト減少、最低 SSIM {4})。"}},
    TEntry{Id::ReportImagesScreen,
           {" - Images for screens: {1} resampled, {2} written as JPEG ({3} bytes less; lowest "
            "SSIM {4}).",
            " ・画面向けの画像: {1}個の解像度を下げ、{2}個を JPEG で書き直しました ({3} "
            "バイト減少、最低 SSIM {4})。"}},
    TEntry{Id::ReportImagesLeft,
           {" - Images left as they were (a colour space or coding that lossy images keep): {1}.",
            " ・色空間や符号化が対象外のため、そのまま残した画像: {1} 個"}},
    TEntry{Id::ReportObjects, {" Optimised the objects.", " オブジェクトを最適化しました。"}},
    TEntry{Id::ReportSizeDecrease,
           {"The file is {1} bytes smaller.", "ファイルのサイズが {1} バイト減少しました。"}},
    TEntry{Id::PhaseExamining, {"Examining the PDF file...", "PDFファイルを調査中・・・。"}},
    TEntry{Id::PhaseOptimising, {"Optimising the PDF file...", "PDFファイルを最適化中・・・。"}},
    TEntry{Id::InUse,
           {"This file is in use. Save under another name.",
            "このファイルは使用中です。別名で保存してください。"}},
    TEntry{Id::OverwritesInput,
           {"The output would overwrite the input. Save under another name.",
            "出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。"
            "別名で保存してください。"}},
    TEntry{Id::ReadOnly,
           {"This file is read-only. Save under another name.",
            "このファイルは読み込み専用です。別名で保存してください。"}},
    TEntry{Id::FolderMissing,
           {"The destination folder does not exist. Save somewhere else.",
            "保存先のフォルダーがありません。別の場所に保存してください。"}},
    TEntry{Id::NoPermission,
           {"No permission to write to the destination. Save somewhere else.",
            "保存先に書き込む権限がありません。別の場所に保存してください。"}},
    TEntry{Id::DiskFull,
           {"The disk or the file size limit is full at the destination. Free some space or save "
            "somewhere else.",
            "保存先のディスクかファイルサイズの上限がいっぱいです。空きを作るか、別の場所に保存して"
            "ください。"}},
    TEntry{Id::NotAFile,
           {"This name belongs to a folder or something else that is not a file. Save under "
            "another name.",
            "この名前はフォルダーなど、ファイルではないものに使われています。別名で保存してくだ"
            "さい。"}},
    TEntry{Id::CannotWrite,
           {"This file cannot be written. Save somewhere else.",
            "このファイルを書き込めません。別の場所に保存してください。"}},
    TEntry{Id::NoAnalyst, {"No document was given.", "nilは代入できません。"}},
    TEntry{Id::Unsupported, {"Unsupported format.", "対応できない形式です。"}},
    TEntry{Id::Signed,
           {"This file is digitally signed. Optimising it would invalidate the signatures, so it "
            "was not optimised.",
            "このファイルには電子署名があります。最適化すると署名が無効になるため、最適化しません"
            "でした。"}},
    TEntry{Id::CannotOpen,
           {"Cannot open file \"{1}\": {cause}", "ファイル \"{1}\" を開けません: {cause}"}},
    TEntry{Id::NotRegularFile,
           {"Cannot open file \"{1}\": not a regular file",
            "ファイル \"{1}\" を開けません: 通常のファイルではありません"}},
    TEntry{Id::LockedFile,
           {"Cannot open file \"{1}\": it is locked by another process",
            "ファイル \"{1}\" を開けません: 別のプロセスがロックしています"}},
    TEntry{Id::CannotCreate,
           {"Cannot create file \"{1}\": {cause}", "ファイル \"{1}\" を作成できません: {cause}"}},
    TEntry{Id::ReadFailed, {"Stream read error in {1}: {cause}", "{1} を読み込めません: {cause}"}},
    TEntry{Id::ShortRead,
           {"Stream read error: {1} bytes wanted at offset {2}, {3} available in {4}",
            "{4} を読み込めません: オフセット {2} から {1} バイトを求めましたが、{3} バイトしか"
            "ありません"}},
    TEntry{Id::WriteFailed,
           {"Stream write error in {1}: {cause}", "{1} に書き込めません: {cause}"}},
    TEntry{Id::SyncFailed,
           {"Cannot write {1} to disk: {cause}", "{1} をディスクに書き込めません: {cause}"}},
    TEntry{Id::Damaged, {"This file is damaged", "このファイルは壊れています"}},
    TEntry{Id::NotPdf,
           {"This file is not a PDF file.", "このファイルはPDFファイルではありません。"}},
    TEntry{Id::UnsupportedFile,
           {"This file's format is not supported.", "このファイルは未対応の形式です。"}},
    TEntry{Id::NoEof, {"%%EOF is missing.", "%%EOFがありません。"}},
    TEntry{Id::NoXRefOffset,
           {"The position of the cross-reference table could not be read exactly.",
            "相互参照テーブルの位置を正確に取得できませんでした。"}},
    TEntry{Id::BadFirstNumber,
           {"The first object number of a cross-reference table is invalid.",
            "相互参照テーブルの先頭オブジェクト番号が不正です。"}},
    TEntry{Id::BadEntryCount,
           {"The number of entries of a cross-reference table is invalid.",
            "相互参照テーブルの項目数が不正です。"}},
    TEntry{Id::BadTrailer, {"The trailer is invalid.", "trailerが正しくありません。"}},
    TEntry{Id::NoRoot,
           {"The catalogue's object number (RootID) could not be read exactly.",
            "RootIDが正確に取得できませんでした。"}},
    TEntry{Id::NoPages,
           {"The page tree's object number (FirstPagesID) could not be read exactly.",
            "FirstPagesIDが正確に取得できませんでした。"}},
    TEntry{Id::BadXRefOffset,
           {"The position of a cross-reference table is invalid.",
            "相互参照テーブルの位置が不正です。"}},
    TEntry{Id::BadRoot, {"Reading the RootID failed.", "RootIDの取得に失敗しました。"}},
    TEntry{Id::BadPrev, {"Reading the PrevID failed.", "PrevIDの取得に失敗しました。"}},
    TEntry{Id::BadInfo, {"Reading the InfoID failed.", "InfoIDの取得に失敗しました。"}},
    TEntry{Id::Malformed,
           {"A dictionary or array is malformed.", "辞書または配列が正しくありません。"}},
    TEntry{Id::BadObjectID, {"An object number is invalid.", "オブジェクトIDが不正です。"}},
    TEntry{Id::NothingToRepair,
           {"Could not repair: no document catalogue with a page tree was found.",
            "修復できませんでした: ページツリーのある文書カタログが見つかりません。"}},
    TEntry{Id::PasswordNeeded,
           {"This file is protected by a password. Give the password.",
            "このファイルはパスワードで保護されています。パスワードを指定してください。"}},
    TEntry{Id::WrongPassword, {"The password is wrong.", "パスワードが正しくありません。"}},
    TEntry{Id::CryptoFailed, {"Encryption or decryption failed.", "暗号処理に失敗しました。"}},
    TEntry{Id::CannotEncrypt, {"A stream cannot be encrypted.", "ストリームを暗号化できません。"}},
    TEntry{Id::NotAStream,
           {"Object {1} is not a stream.", "オブジェクト {1} はストリームではありません。"}},
    TEntry{Id::StreamFilter,
           {"The stream of object {1} has a filter that is not supported.",
            "オブジェクト {1} のストリームのフィルタには対応していません。"}},
    TEntry{Id::StreamPredictor,
           {"The stream of object {1} has a predictor that is not supported.",
            "オブジェクト {1} のストリームの予測子には対応していません。"}},
    TEntry{Id::StreamUndecodable,
           {"The stream of object {1} cannot be decompressed.",
            "オブジェクト {1} のストリームを展開できません。"}},
    TEntry{Id::StreamTooLarge,
           {"The stream of object {1} is too large once decompressed.",
            "オブジェクト {1} のストリームは展開すると大きすぎます。"}},
    TEntry{Id::BadObjectStream,
           {"The object stream (object {1}) is invalid.",
            "オブジェクトストリーム (オブジェクト {1}) が不正です。"}},
    TEntry{Id::ObjectStreamsTooDeep,
           {"The /Length of the object stream (object {1}) leads through too many other object "
            "streams.",
            "オブジェクトストリーム (オブジェクト {1}) の /Length "
            "が他のオブジェクトストリームを深くたどりすぎています。"}},
    TEntry{Id::XRefStreamSize,
           {"The /Size of the cross-reference stream (object {1}) is invalid.",
            "相互参照ストリーム (オブジェクト {1}) の /Size が不正です。"}},
    TEntry{Id::XRefStreamWidths,
           {"The /W of the cross-reference stream (object {1}) is invalid.",
            "相互参照ストリーム (オブジェクト {1}) の /W が不正です。"}},
    TEntry{Id::XRefStreamIndex,
           {"The /Index of the cross-reference stream (object {1}) is invalid.",
            "相互参照ストリーム (オブジェクト {1}) の /Index が不正です。"}},
    TEntry{Id::XRefStreamData,
           {"The data of the cross-reference stream (object {1}) does not match its /W and "
            "/Index.",
            "相互参照ストリーム (オブジェクト {1}) のデータの長さが /W と /Index に合いません。"}},
    TEntry{Id::CryptFilterNotFirst,
           {"The stream of object {1} has a /Crypt filter that is not its first filter.",
            "オブジェクト {1} のストリームの /Crypt フィルタが最初のフィルタではありません。"}},
    TEntry{Id::UnknownCryptFilter,
           {"The stream of object {1} names a crypt filter that the encryption does not define.",
            "オブジェクト {1} のストリームが、暗号化の定義にない暗号フィルタを指定しています。"}},
    TEntry{Id::BrokenEntry,
           {"Object {1} is not where the cross-reference table says.",
            "相互参照テーブルが示すオブジェクト {1} の位置が不正です。"}},
    TEntry{Id::ObjectRunsOut,
           {"The file ends inside object {1}.",
            "オブジェクト {1} の途中でファイルが終わっています。"}},
    TEntry{Id::StreamLength,
           {"The stream of object {1} does not end where its /Length says.",
            "オブジェクト {1} のストリームが /Length の示す位置で終わっていません。"}},
    TEntry{Id::NoCatalogue,
           {"The document catalogue (object {1}) cannot be written, so the file cannot be "
            "optimised.",
            "文書カタログ (オブジェクト {1}) を出力できないため、最適化できません。"}},
    TEntry{Id::StreamInObjectStream,
           {"Object {1} is inside an object stream, so it cannot have a stream.",
            "オブジェクト {1} はオブジェクトストリームの中にあるため、ストリームを持てません。"}},
    TEntry{Id::NoPageTree,
           {"The page tree (object {1}) cannot be written, so the file cannot be optimised.",
            "ページツリー (オブジェクト {1}) を出力できないため、最適化できません。"}},
    TEntry{Id::ZeroSize, {"The initial size cannot be 0.", "初期サイズは0にはできません。"}},
    TEntry{Id::OutOfMemory, {"Out of memory.", "メモリが不足しています。"}},
};

// Checks that each row's key equals its index and that there are exactly Count_ rows. An enum
// value added without a row, or a row put in the wrong place, shifts every later key and stops the
// build. MessageText's indexing depends on this.
constexpr bool InIdOrder() {
    for (size_t i = 0; i < kTexts.size(); ++i) {
        if (static_cast<size_t>(kTexts[i].Key) != i) return false;
    }
    return kTexts.size() == static_cast<size_t>(Id::Count_);
}
static_assert(InIdOrder(), "every message id has its texts, in the order of TMessageId");

// The system's English text, whatever the locale: the window is Japanese and what() English, and
// neither may follow the messages' language that the command line sets for itself.
std::string Cause(const TMessage& message) {
    // An error number of 0 names no cause, so {cause} renders as an empty string.
    if (message.ErrorNumber == 0) return {};
    // strerrordesc_np is a GNU extension that gives the description without looking at the locale,
    // unlike strerror. It returns null for a number it does not know.
    const char* text = ::strerrordesc_np(message.ErrorNumber);
    // For a number the system does not know, 9999 for example, this gives "error 9999".
    return text != nullptr ? text : "error " + std::to_string(message.ErrorNumber);
}

}  // namespace

// at() raises std::out_of_range for a value at or past Count_, for example one cast from a bad
// integer. Each real id has a row, because of the static check above.
const TMessageText& MessageText(TMessageId id) {
    return kTexts.at(static_cast<size_t>(id)).Text;
}

// Gives one decimal value and no error number. Object 12 with NotAStream renders as "Object 12 is
// not a stream."
TMessage ObjectMessage(TMessageId id, int64_t objectNumber) {
    return TMessage{id, {std::to_string(objectNumber)}, 0};
}

// Values[0] is the reason's id as a decimal number, and the reason's own values follow it. The
// outer format therefore sees that id as {1}, so ReportRepaired's format uses only {reason}. The
// reason's error number moves to the outer message so that ReasonOf can give it back.
TMessage WithReason(TMessageId id, const TMessage& reason) {
    TMessage message{id, {std::to_string(static_cast<int>(reason.Id))}, reason.ErrorNumber};
    // Appending keeps the reason's values in order. If the reason has a reason of its own, its id
    // lands at Values[1], and each ReasonOf strips one level.
    message.Values.insert(message.Values.end(), reason.Values.begin(), reason.Values.end());
    return message;
}

// Reverses WithReason: it reads the id from Values[0], keeps the rest as the values and copies the
// error number.
TMessage ReasonOf(const TMessage& message) {
    // If there are no values, or the id is out of range, the result is a default message (Id Text,
    // no values). Its "{1}" format then renders as an empty string, because FillMessage drops a
    // placeholder that has no value. A value that is not a number makes atoi return 0, which is
    // also Text.
    if (message.Values.empty()) return {};
    const int id = std::atoi(message.Values[0].c_str());
    if (id < 0 || id >= static_cast<int>(TMessageId::Count_)) return {};
    return TMessage{static_cast<TMessageId>(id),
                    {message.Values.begin() + 1, message.Values.end()},
                    message.ErrorNumber};
}

// The render functions use this to decide whether to render a nested reason at all. That keeps
// them from unpacking Values[0] of a message that WithReason did not build.
bool HasReason(const std::string& format) {
    return format.find(kReason) != std::string::npos;
}

// Scans the format from left to right and copies it into a new string. Only three kinds of
// placeholder are replaced; every other byte is copied as it is.
std::string FillMessage(const std::string& format, const TMessage& message,
                        const std::string& cause, const std::string& reason) {
    constexpr std::string_view kCause = "{cause}";
    std::string text;
    for (size_t at = 0; at < format.size();) {
        // A number placeholder is a brace, one digit from 1 to 9 and a brace, so there are at most
        // nine values. "{10}" does not match and is copied literally. The at + 2 < size test keeps
        // the three-character look-ahead inside the string.
        const bool number = at + 2 < format.size() && format[at] == '{' && format[at + 1] >= '1' &&
                            format[at + 1] <= '9' && format[at + 2] == '}';
        if (number) {
            // The digit is 1-based: {1} is Values[0], so "{3} available" with Values {"8", "0",
            // "5"} gives "5 available".
            const auto index = static_cast<size_t>(format[at + 1] - '1');
            // A placeholder with no value behind it drops out silently, and no error is raised.
            if (index < message.Values.size()) text += message.Values[index];
            // Steps past the three characters of "{n}".
            at += 3;
        } else if (format.compare(at, kCause.size(), kCause) == 0) {
            text += cause;
            at += kCause.size();
        } else if (format.compare(at, kReason.size(), kReason) == 0) {
            // The reason text is already fully rendered by the caller, so placeholders inside it
            // are not expanded a second time.
            text += reason;
            at += kReason.size();
        } else {
            // Copies byte by byte, so Japanese UTF-8 text passes through unchanged. No byte of a
            // multibyte UTF-8 sequence can equal '{', because all of those bytes are above 0x7F.
            text += format[at++];
        }
    }
    return text;
}

// Renders the nested reason in Japanese too, and only when the format asks for it. The {cause}
// text stays the system's English description, as Cause gives it.
std::string RenderJapanese(const TMessage& message) {
    const std::string format = MessageText(message.Id).Japanese;
    // Recursion ends when the reason's format has no {reason}. A reason that does not decode
    // becomes an empty Text message, which renders as nothing.
    const std::string reason = HasReason(format) ? RenderJapanese(ReasonOf(message)) : "";
    return FillMessage(format, message, Cause(message), reason);
}

// Messages from this program's Exception type are rendered from their TMessage. Any other
// std::exception shows its what() text, which is not translated.
std::string JapaneseText(const std::exception& error) {
    const auto* told = dynamic_cast<const Exception*>(&error);
    return told != nullptr ? RenderJapanese(told->Message()) : error.what();
}

// The same steps as RenderJapanese, but with the English formats. Any nested reason is rendered in
// English.
std::string RenderEnglish(const TMessage& message) {
    const std::string format = MessageText(message.Id).English;
    const std::string reason = HasReason(format) ? RenderEnglish(ReasonOf(message)) : "";
    return FillMessage(format, message, Cause(message), reason);
}

}  // namespace tamsel
