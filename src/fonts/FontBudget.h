// The work a font conversion may do before it gives up, counted in units (bytes interpreted,
// calls made): so much per font, and so much for the whole file, which the conversions running
// on several threads at once draw from together.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "fonts/FontError.h"

namespace tamsel {

// What every font of one file may spend together; one counter per run, shared by its threads.
using TFontFileBudget = std::atomic<uint64_t>;
constexpr uint64_t kFontFileBudget = uint64_t{1} << 30;

// A conversion stopped because its budget ran out; the font stays as it came.
class EFontBudgetExhausted : public EFontNotConverted {
  public:
    explicit EFontBudgetExhausted(const std::string& what) : EFontNotConverted(what) {}
};

class TFontBudget {
  public:
    // `file` may be null: then only the font's own budget counts.
    TFontBudget(uint64_t forFont, TFontFileBudget* file) : fontLeft_(forFont), file_(file) {}
    TFontBudget(const TFontBudget&) = delete;
    TFontBudget& operator=(const TFontBudget&) = delete;
    // What was drawn from the file and not spent goes back to it.
    ~TFontBudget();

    // Throws EFontBudgetExhausted when the font's or the file's budget cannot pay `units`.
    void Spend(uint64_t units) {
        if (units > fontLeft_) throw EFontBudgetExhausted("the font's work budget ran out");
        fontLeft_ -= units;
        if (!file_) return;
        if (units > drawn_) Draw(units);
        drawn_ -= units;
    }

  private:
    // Takes at least `units` less what is drawn already from the file, in chunks, so that
    // threads seldom touch the shared counter.
    void Draw(uint64_t units);

    uint64_t fontLeft_;
    TFontFileBudget* file_;
    uint64_t drawn_ = 0;  // taken from the file, not yet spent
};

}  // namespace tamsel
