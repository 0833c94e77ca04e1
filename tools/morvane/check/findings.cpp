/*
 * Keeps findings in the order they are added, counts those of one exact severity by scanning the
 * list, and gives severities their printed names.
 */
#include "findings.h"

#include <algorithm>

namespace morvane::check {

const char* severityName(Severity severity)
{
    switch (severity) {
    case Severity::note: return "note";
    case Severity::warning: return "warning";
    case Severity::error: return "error";
    }
    // Reached just for a value outside the enum.
    return "";
}

void FindingList::add(Finding finding) { findings_.push_back(std::move(finding)); }

size_t FindingList::count(Severity severity) const
{
    return static_cast<size_t>(std::count_if(findings_.begin(), findings_.end(),
                                             [severity](const Finding& f) { return f.severity == severity; }));
}

}  // namespace morvane::check
