// slot-sim's output files (the plot, the report): checked before a run starts, written whole after
// it, every failure told with its reason.
#pragma once

#include <string>
#include <string_view>

namespace slot {

// Why `path` cannot be written, or an empty text when it can: its folder must exist and be
// writable, and the path must not be a folder or a file that cannot be written. Touches nothing.
std::string output_path_problem(const std::string& path);

// Writes `bytes` to `path` (replacing it) and closes it; the error with its reason ("cannot write
// x.png: No space left on device"), or an empty text when written.
std::string write_file(const std::string& path, std::string_view bytes);

}  // namespace slot
