// The bundled sample disks (samples/sample.hpfs), for every kind of test:
// one loader, built once per process. Without mkfs.fat on the machine the
// sample's FAT partition stays unformatted; its HPFS volumes are the same.
#pragma once
#include <memory>

#include "mkhpfs/builder.h"
#include "mkhpfs/description.h"

namespace samples {

mkhpfs::Description sampleDescription();
std::shared_ptr<const mkhpfs::BuildResult> sample();

}  // namespace samples
