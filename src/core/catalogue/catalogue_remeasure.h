#pragma once
// Measuring the catalogue again at the user's request (the server list's refresh): every
// address is probed, whatever it measured before; the addresses are sorted by round-trip and
// the records regrouped in that order, as after the login's probe pass. Whoever runs it holds
// the catalogue's refresh (Catalogue::TryBeginRefresh) meanwhile.

#include "core/catalogue/catalogue.h"
#include "core/catalogue/catalogue_refresh.h"

#include <cstddef>
#include <functional>

namespace ombrix::catalogue {

// How many lines (records) of the table have their address's new round-trip, of all of them.
using MeasureProgress = std::function<void(std::size_t measured, std::size_t total)>;

// An injected probe cannot report single addresses: it gets the addresses in batches of this
// many, so that the progress moves during the pass.
inline constexpr std::size_t kProbeBatchSize = 8;

// Blocks its thread for the whole pass. With an empty `probe` the ICMP echo probe engine
// measures all addresses at once and each counts as soon as its result is final; otherwise
// `probe` is called for batches in table order. `progress`, when set, runs on this thread
// after every address or batch.
void RemeasureCatalogue(Catalogue& catalogue, const ProbeFunction& probe,
                        const MeasureProgress& progress = {});

}  // namespace ombrix::catalogue
