/*
 * Maps each control to a fixed name; a value outside the four enumerators gives "?".
 */
#include "common/window_operations.h"

namespace korvane {

const char* ControlName(Control control) {
  switch (control) {
    case Control::BOpen: return "BOpen";
    case Control::BSelect: return "BSelect";
    case Control::BExtract: return "BExtract";
    case Control::Logwin: return "Logwin";
  }
  return "?";
}

}  // namespace korvane
