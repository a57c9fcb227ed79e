#include "app/IosStoragePlatformService.hpp"
#include "app/Main.hpp"

#include <records/Register.hpp>
#include <toolkit/Dependency.hpp>

namespace app {

// The iOS side's platform services, declared to the toolkit's dependency lookup; each is made
// once, on its first lookup.
void registerPlatformServices() {
    toolkit::DependencyLookup::declare<records::StoragePlatformService,
                                       IosStoragePlatformService>();
    // The register of this launch: its listing, page cache and connections.
    toolkit::DependencyLookup::declare<records::Register, records::Register>();
}

} // namespace app
