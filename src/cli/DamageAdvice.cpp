#include "cli/DamageAdvice.h"

#include "cli/Translate.h"

namespace tamsel::cli {

std::string DamageMessage(const EDamagedFile& damage) {
    return Tr("{1} (the file is damaged; --repair rebuilds its table of objects)",
              {Render(damage.Message())});
}

}  // namespace tamsel::cli
