// Must not pass the symbol check: a logic folder declaring a function of the
// form library itself, past its header's guard.
#include <string>

namespace vitrine {

void ShowErrorBox(const std::string& message);

void ReportBehindTheCommand() { ShowErrorBox("failed"); }

}  // namespace vitrine
