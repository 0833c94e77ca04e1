/*
 * Passes findings, sector claims and notices from the checks on to the lists and the observer in
 * the context, and builds the owners and structure names that they carry.
 */
#include "check_context.h"

#include <cstdio>

namespace morvane::check {

void CheckContext::report(Severity severity, const std::string& kind, const Owner& owner, const std::string& structure,
                          const std::string& message)
{
    findings.add(Finding{severity, kind, owner.place, owner.path, structure, message, ""});
}

void CheckContext::claim(uint32_t start, uint32_t count, const Owner& owner, const char* what)
{
    // ownerOf turns the owner into an index that the claim stores, so a run of claims for one
    // owner shares one owner record.
    claims.claim(start, count, claims.ownerOf(owner), what);
}

void CheckContext::checked(const char* what, uint32_t sector, const Owner& owner)
{
    if (observer != nullptr) observer->structureChecked(what, sector, owner);
}

Owner volumeOwner() { return Owner{Place::volume, ""}; }
Owner pathOwner(const std::string& path) { return Owner{Place::path, path}; }
Owner unreachableOwner() { return Owner{Place::unreachable, ""}; }

std::string structureName(const char* what, uint32_t sector)
{
    return std::string(what) + " " + std::to_string(sector);
}

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", value);
    return text;
}

}  // namespace morvane::check
