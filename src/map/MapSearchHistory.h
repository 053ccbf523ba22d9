#pragma once
// The search history that the service-station map and "Around Me" share is
// the history store's serviceSearches() row; what is left here is how the
// drop-down narrows it while the user types. Main thread only.
#include <string>
#include <vector>

namespace map_history {

// The entries of shown that contain typed; shown itself when none does or
// typed is empty (the drop-down only narrows).
std::vector<std::string> narrow(const std::vector<std::string>& shown, const std::string& typed);

}  // namespace map_history
