#include "app/IosStoragePlatformService.hpp"
#include "app/Main.hpp"

#include <toolkit/Dependency.hpp>

namespace app {

// The iOS side's platform services, declared to the toolkit's dependency lookup; each is made
// once, on its first lookup.
void registerPlatformServices() {
    toolkit::DependencyLookup::declare<records::StoragePlatformService,
                                       IosStoragePlatformService>();
}

} // namespace app
