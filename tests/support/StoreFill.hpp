#pragma once
// A store that was filled over a long time, written straight into the application's database file
// before the application starts: for the browser tests and benchmarks of long lists.
#include <filesystem>
#include <string>

namespace support {

// Makes this process use the sandbox of the application (plant-register) whose data home
// (XDG_DATA_HOME) is `dataHome`: the platform services are declared as at its launch; clear them
// with toolkit::DependencyLookup::clear().
void useSandboxOf(const std::filesystem::path& dataHome);

// Writes `count` plants into the database file of the application (plant-register) whose data home
// (XDG_DATA_HOME) is `dataHome`, after the plants already there, making the file and its table as
// the application does. The n-th plant has the tag fillTag(n), the nickname "Plant n" and the
// families in turn.
void fillStore(const std::filesystem::path& dataHome, int count);

// The same into a database file whose table the application has made, as a running application's
// test does (fillStore sets the platform services up and clears them).
void appendPlants(const std::filesystem::path& databaseFile, int count);

// "PLANT-000042" for n = 42: tags sort as they were stored.
std::string fillTag(int number);

} // namespace support
