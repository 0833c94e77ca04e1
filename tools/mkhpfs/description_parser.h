// The text form of a description (documented in docs/image-builder.md).
#pragma once
#include <stdexcept>
#include <string>

#include "mkhpfs/description.h"

namespace mkhpfs {

// A fault in a description or in what it asks for; the message names the
// source and line where there is one.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole description. sourceName is used in error messages only.
Description parseDescription(const std::string& text, const std::string& sourceName = "description");
Description loadDescription(const std::string& path);

// Parses one damage flag written as in a description line after the word
// "damage", for example "dnode-signature path=/DOCS node=1".
DamageDescription parseDamage(const std::string& text);

// A time written as seconds since 1970 or as YYYY-MM-DD[THH:MM[:SS]] (UTC).
uint32_t parseTime(const std::string& text);

}  // namespace mkhpfs
