// The manifest as JSON, the form the CLI writes beside the images. Names
// and paths are raw bytes; in JSON each byte becomes the character of the
// same code (U+0000 to U+00FF), so a reader gets the bytes back by encoding
// the strings as Latin-1.
#pragma once
#include <string>

#include "mkhpfs/manifest.h"

namespace mkhpfs {

std::string manifestToJson(const Manifest& manifest);

}  // namespace mkhpfs
