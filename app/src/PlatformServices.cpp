#include "app/Main.hpp"

namespace app {

// The iOS side's platform services, declared to the toolkit's dependency lookup.
void registerPlatformServices() {}

} // namespace app
