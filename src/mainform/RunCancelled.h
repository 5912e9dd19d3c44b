#pragma once

namespace velloran {

// Thrown out of a yield once the main window has gone: the run unwinds without its closing steps.
struct RunCancelled {};

}  // namespace velloran
