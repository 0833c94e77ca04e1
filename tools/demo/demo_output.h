// How the demo prints what DOS wrote, and a DOS session that did not finish.
#pragma once
#include <string>

#include "dosrun_session.h"

namespace demo {

// DOS's text as the terminal shows it: bytes of 80h and above as the code
// page 850 characters the samples' names are written in (UTF-8), CR dropped.
void show(const std::string& dosText);
// The same, ending with a line feed even when the text does not.
void showText(const std::string& dosText);

// True when the session's batch ran to its end; otherwise says why not.
bool sessionFinished(const dosrun::Outcome& run);

}  // namespace demo
