// Where a long-running job shows the name of its current phase.
#pragma once

#include <string>

namespace tamsel {

class PhaseWindow {
  public:
    virtual ~PhaseWindow() = default;
    virtual void SetText(const std::string& text) = 0;
};

}  // namespace tamsel
