// SPDX-License-Identifier: MIT
#pragma once
// The text the window shows for a system error number: Italian for the errors
// that reading folders and writing files meet, the system's own text for any
// other. No toolkit: plain UTF-8 strings.

#include <string>

namespace orv {

// The Italian text for errorNumber; empty when the table has none.
[[nodiscard]] std::string italianErrorText(int errorNumber);

// The Italian text when there is one, else the system's message (in the
// system's language) for errorNumber.
[[nodiscard]] std::string errorDescription(int errorNumber);

} // namespace orv
