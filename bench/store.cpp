// The local store's scoped uses (open, one operation, close) beside today's baseline (the same
// work on the sqlite3 C API, also opening and closing) and beside the floor (a connection kept
// open and a prepared statement), on the same database files, in the same run.
#include "Floor.hpp"

#include <core/UiLoop.hpp>
#include <records/LocalStore.hpp>
#include <records/StoragePlatformService.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using records::LocalStore;
using records::StoredRecord;

// The table as it was before the key text had an index.
constexpr const char* CreateSql =
    "CREATE TABLE IF NOT EXISTS \"StoredRecord\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT "
    "NULL, \"keyText\" TEXT, \"secondText\" TEXT, \"choiceText\" TEXT, \"extraText1\" TEXT, "
    "\"extraText2\" TEXT, \"extraText3\" TEXT, \"extraText4\" TEXT)";
constexpr const char* SelectSql =
    "SELECT \"id\",\"keyText\",\"secondText\",\"choiceText\",\"extraText1\",\"extraText2\","
    "\"extraText3\",\"extraText4\" FROM \"StoredRecord\"";
const std::string ListSql = std::string(SelectSql) + " ORDER BY \"id\" ASC";
const std::string FindSql =
    std::string(SelectSql) + " WHERE \"keyText\" = ? ORDER BY \"id\" LIMIT 1";

// Each database file lives in a folder of its own; the store uses whichever a benchmark chose.
class BenchStorage : public records::StoragePlatformService {
public:
    static inline std::string folder;
    orm::Platform& storagePlatform() override { return platform_; }
    std::string databaseFolder() override { return folder; }

private:
    orm::Platform platform_;
};

fs::path home;

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    }
}

std::string key(int row) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "tag-%05d", row);
    return text;
}

void fill(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          db);
    check(sqlite3_exec(db, CreateSql, nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO \"StoredRecord\" (\"keyText\",\"secondText\","
                             "\"choiceText\") VALUES (?,?,?)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < rows; ++i) {
        const std::string tag = key(i);
        const std::string second = "Nickname " + std::to_string(i);
        const auto& family =
            res::ChoiceItemTexts[static_cast<std::size_t>(i) % res::ChoiceItemTexts.size()];
        sqlite3_bind_text(insert, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, family.data(), static_cast<int>(family.size()),
                          SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// A database of `rows` plants in its own folder, made once. Unless `withoutIndex`, the store has
// opened it, so it is exactly what the application keeps.
std::string prepare(int rows, bool withoutIndex = false) {
    const fs::path folder =
        home / ("plants-" + std::to_string(rows) + (withoutIndex ? "-without-index" : ""));
    std::string path = (folder / res::DatabaseFileName).string();
    BenchStorage::folder = folder.string();
    if (!fs::exists(path)) {
        fs::create_directories(folder);
        fill(path, rows);
        if (!withoutIndex) {
            LocalStore store;
            store.close();
            core::UiLoop::runUntilIdle(std::chrono::minutes(5)); // the indexes, made off the loop
        }
    }
    return path;
}

void readRow(sqlite3_stmt* statement, StoredRecord& record) {
    record.id = sqlite3_column_int(statement, 0);
    core::Text* texts[] = {&record.keyText,    &record.secondText, &record.choiceText,
                           &record.extraText1, &record.extraText2, &record.extraText3,
                           &record.extraText4};
    for (int i = 0; i < 7; ++i) {
        if (sqlite3_column_type(statement, i + 1) == SQLITE_NULL) {
            texts[i]->reset();
        } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i + 1));
            texts[i]->emplace(text,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, i + 1)));
        }
    }
}

std::vector<StoredRecord> readAll(sqlite3_stmt* statement) {
    std::vector<StoredRecord> list;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        readRow(statement, list.emplace_back());
    }
    check(result, nullptr);
    return list;
}

// Today's baseline: open, make the table when missing, run one query, close.
template <class Work>
void rawScopedUse(const std::string& path, const std::string& sql, Work work) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
          db);
    sqlite3_busy_timeout(db, 1000);
    check(sqlite3_exec(db, CreateSql, nullptr, nullptr, nullptr), db);
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db);
    work(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// The floor: one connection for the whole benchmark and one statement, reset for each use.
class KeptOpen {
public:
    KeptOpen(const std::string& path, const std::string& sql) {
        check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), db_);
        check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr), db_);
    }
    ~KeptOpen() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    KeptOpen(const KeptOpen&) = delete;
    KeptOpen& operator=(const KeptOpen&) = delete;

    sqlite3_stmt* use() {
        sqlite3_reset(statement_);
        return statement_;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

void expectRows(benchmark::State& state, std::size_t rows) {
    if (rows != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the list has the wrong length");
    }
}

void ListOurs(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LocalStore store;
        auto list = store.listRecords();
        store.close();
        benchmark::DoNotOptimize(list.data());
        expectRows(state, list.size());
    }
}

void ListBaseline(benchmark::State& state) {
    const std::string path = prepare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<StoredRecord> list;
        rawScopedUse(path, ListSql, [&](sqlite3_stmt* statement) { list = readAll(statement); });
        benchmark::DoNotOptimize(list.data());
        expectRows(state, list.size());
    }
}

void ListFloor(benchmark::State& state) {
    KeptOpen kept(prepare(static_cast<int>(state.range(0))), ListSql);
    for (auto _ : state) {
        auto list = readAll(kept.use());
        benchmark::DoNotOptimize(list.data());
        expectRows(state, list.size());
    }
}

BENCHMARK(ListOurs)->Name("List10/ours")->Arg(10);
BENCHMARK(ListBaseline)->Name("List10/baseline")->Arg(10);
BENCHMARK(ListFloor)->Name("List10/floor")->Arg(10);
BENCHMARK(ListOurs)->Name("List10000/ours")->Arg(10'000);
BENCHMARK(ListBaseline)->Name("List10000/baseline")->Arg(10'000);
BENCHMARK(ListFloor)->Name("List10000/floor")->Arg(10'000);

// The worst case for a scan: the key is on the last of 100,000 rows.
constexpr int FindRows = 100'000;
const core::Text LastKey = key(FindRows - 1);

void expectFound(benchmark::State& state, const std::optional<StoredRecord>& found) {
    if (!found || found->id != FindRows) {
        state.SkipWithError("the last key was not found");
    }
}

void FindOurs(benchmark::State& state) {
    prepare(FindRows);
    for (auto _ : state) {
        LocalStore store;
        auto found = store.findRecord(LastKey);
        store.close();
        expectFound(state, found);
    }
}

// Today's baseline: every row read and compared in C++, as the store once did.
void FindBaseline(benchmark::State& state) {
    const std::string path = prepare(FindRows);
    for (auto _ : state) {
        std::optional<StoredRecord> found;
        rawScopedUse(path, SelectSql, [&](sqlite3_stmt* statement) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                StoredRecord record;
                readRow(statement, record);
                if (record.keyText == LastKey) {
                    found = std::move(record);
                    break;
                }
            }
        });
        expectFound(state, found);
    }
}

std::optional<StoredRecord> findFirst(sqlite3_stmt* statement) {
    sqlite3_bind_text(statement, 1, LastKey->data(), static_cast<int>(LastKey->size()),
                      SQLITE_STATIC);
    std::optional<StoredRecord> found;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        readRow(statement, found.emplace());
    }
    return found;
}

// The same question asked of SQLite in a scoped use: the least the store's design allows.
void FindScopedFloor(benchmark::State& state) {
    const std::string path = prepare(FindRows);
    for (auto _ : state) {
        std::optional<StoredRecord> found;
        rawScopedUse(path, FindSql, [&](sqlite3_stmt* statement) { found = findFirst(statement); });
        expectFound(state, found);
    }
}

void FindFloor(benchmark::State& state) {
    KeptOpen kept(prepare(FindRows, state.range(0) == 0), FindSql);
    for (auto _ : state) {
        expectFound(state, findFirst(kept.use()));
    }
}

BENCHMARK(FindOurs)->Name("FindLastOf100000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindBaseline)->Name("FindLastOf100000/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindScopedFloor)->Name("FindLastOf100000/scoped_floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindFloor)->Name("FindLastOf100000/floor")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindFloor)
    ->Name("FindLastOf100000/floor_without_index")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

// Storing a confirmed plant while a list of 10,000 is shown, as the submit screen does: the check
// and the insert in one write transaction, the shared listing brought along, then listed. The
// baseline does the same check and insert on the sqlite3 C API in a scoped use, and lists nothing.
constexpr int StoreRows = 10'000;
const std::string SameSql = "SELECT 1 FROM \"StoredRecord\" WHERE \"keyText\" IS ? AND "
                            "\"secondText\" IS ? AND \"choiceText\" IS ? LIMIT 1";
const std::string InsertSql = "INSERT INTO \"StoredRecord\" (\"keyText\",\"secondText\","
                              "\"choiceText\") VALUES (?,?,?)";

// A file of its own that grows as plants are stored in it.
std::string prepareForStoring() {
    const fs::path folder = home / "plants-stored";
    BenchStorage::folder = folder.string();
    std::string path = (folder / res::DatabaseFileName).string();
    if (!fs::exists(path)) {
        fs::create_directories(folder);
        fill(path, StoreRows);
        LocalStore store;
        store.close();
    }
    return path;
}

// A plant never stored before, over every run of both sides.
StoredRecord newPlant() {
    static int stored = 0;
    StoredRecord record;
    record.keyText = "stored-" + std::to_string(stored++);
    record.secondText = "Nickname";
    record.choiceText = std::string(res::ChoiceItemTexts[0]);
    return record;
}

void StoreOnceOurs(benchmark::State& state) {
    prepareForStoring();
    {
        LocalStore store;
        (void)store.listShared(); // the list the screen shows
    }
    for (auto _ : state) {
        auto record = newPlant();
        LocalStore store;
        const bool stored = store.storeOnce(record);
        auto listing = store.listShared();
        store.close();
        if (!stored || listing->idAt(listing->count() - 1) != record.id) {
            state.SkipWithError("the plant was not stored and listed");
        }
    }
}

void StoreOnceBaseline(benchmark::State& state) {
    const std::string path = prepareForStoring();
    for (auto _ : state) {
        const auto record = newPlant();
        rawScopedUse(path, SameSql, [&](sqlite3_stmt* same) {
            sqlite3* db = sqlite3_db_handle(same);
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            const std::string* texts[] = {&*record.keyText, &*record.secondText,
                                          &*record.choiceText};
            for (int i = 0; i < 3; ++i) {
                const auto& text = *texts[i];
                sqlite3_bind_text(same, i + 1, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC);
            }
            const bool held = sqlite3_step(same) == SQLITE_ROW;
            if (!held) {
                sqlite3_stmt* insert = nullptr;
                check(sqlite3_prepare_v2(db, InsertSql.c_str(), -1, &insert, nullptr), db);
                for (int i = 0; i < 3; ++i) {
                    const auto& text = *texts[i];
                    sqlite3_bind_text(insert, i + 1, text.data(), static_cast<int>(text.size()),
                                      SQLITE_STATIC);
                }
                check(sqlite3_step(insert), db);
                sqlite3_finalize(insert);
            }
            sqlite3_reset(same);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            if (held) {
                state.SkipWithError("the plant was there already");
            }
        });
    }
}

BENCHMARK(StoreOnceOurs)->Name("StoreOnceBeside10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreOnceBaseline)->Name("StoreOnceBeside10000/baseline")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Lists of thousands of records are megabytes: keep them on the heap for every side, so
    // that the allocator's adaptive mmap threshold does not charge page faults to whichever
    // side happens to run first.
    // NOLINTBEGIN(concurrency-mt-unsafe): set before any thread starts
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // NOLINTEND(concurrency-mt-unsafe)
    std::string folder = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    home = folder;
    toolkit::DependencyLookup::declare<records::StoragePlatformService, BenchStorage>();

    const int status = bench::runBesideFloors(argc, argv);

    toolkit::DependencyLookup::clear();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
