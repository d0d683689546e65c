#pragma once

#include "common/release.h"
#include "support/temp_dir.h"

namespace kelvaro {

// Every file of an update in the directory, under a short name of its own; none of them is written.
inline UpdateFiles update_files_in(const TempDir& dir) {
    return {dir / "latest", dir / "template", dir / "key",     dir / "board", dir / "img",
            dir / "md5",    dir / "sig",      dir / "refused", dir / "due",   dir / "left"};
}

}  // namespace kelvaro
