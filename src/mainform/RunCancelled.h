#pragma once

namespace velloran {

// Thrown at a run's checkpoint once the main window has gone: the run unwinds without its
// closing steps.
struct RunCancelled {};

}  // namespace velloran
