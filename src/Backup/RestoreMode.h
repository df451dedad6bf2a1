// How a checked backup is written into the notes database: folded into what is there,
// or replacing the families of tables the backup holds.
#pragma once

namespace vantel {

enum class RestoreMode {
    merge,       // keep the live rows, add what they lack, take a note's copy only where newer
    replaceAll,  // replace the families the backup's format holds; keep the others it cannot bring back
};

}  // namespace vantel
