// The object-body scan: the one token loop by which the analyser, the marking pass and rendering
// walk through one object without being misled by comments, literal strings, references or
// stream data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tamsel {

// What the scan met. The scan has done its own handling of the token before it reports it.
enum class TScanToken {
    Comment,     // "%": the rest of the line has been passed over (SkipLine)
    String,      // "(": the literal string has been passed over (SkipString)
    Length,      // "/Length": the value has been read; the stream stands right after the key
    StreamData,  // "stream": its line end and the data have been passed over
    EndObj,      // "endobj": the scan ends after this report, whatever the handler returns
    // "n g R" naming an object of the table: Token is n, Target its value, and the stream
    // stands after "R". A number not followed by a generation and "R", or naming no object,
    // is reported as Other, and so are the tokens after it.
    Reference,
    Other,  // every other token
};

// Where a stream's data lies, as the scan found it after "stream".
struct TStreamData {
    int64_t Start = -1;  // the first data byte
    // How many data bytes there are: the last /Length met, or where the data really ends when
    // that length ran past its "endstream" into other objects (Cut).
    int64_t Length = 0;
    bool Cut = false;
    bool AfterLoneCR = false;  // a CR alone stood between "stream" and the data
};

// One report of the scan. Everything it says is about this token; nothing is left behind for
// the handler to read after the call.
struct TScanEvent {
    TScanToken Kind;
    const std::string& Token;
    // Where the token's piece begins: before the white space that precedes the token.
    int64_t Mark;
    // The value of the /Length that this token follows directly (comments aside), else 0. A
    // reference reported there is that length's own.
    int64_t LengthBefore = 0;
    int32_t Target = -1;       // Reference only
    int64_t NumberStart = -1;  // Reference only: where n begins
    TStreamData Data;          // StreamData only
};

class TScanHandler {
  public:
    virtual ~TScanHandler() = default;
    // The handler may read on and move the stream; the scan continues from wherever the stream
    // then stands. Returns false to end the scan.
    virtual bool OnToken(const TScanEvent& event) = 0;
};

// A key and what to do when the scan meets it; the action returns false to end the scan.
struct TScanKey {
    std::string_view Key;
    std::function<bool()> Action;
};

}  // namespace tamsel
