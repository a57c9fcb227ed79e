// The local store's scoped uses (open, one operation, close) beside the same work written
// directly against the sqlite3 C API, on the same database file, in the same run.
#include <app/Main.hpp>
#include <records/LocalStore.hpp>
#include <records/StoragePlatformService.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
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

constexpr const char* CreateSql =
    "CREATE TABLE IF NOT EXISTS \"StoredRecord\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT "
    "NULL, \"keyText\" TEXT, \"secondText\" TEXT, \"choiceText\" TEXT, \"extraText1\" TEXT, "
    "\"extraText2\" TEXT, \"extraText3\" TEXT, \"extraText4\" TEXT)";
constexpr const char* SelectSql =
    "SELECT \"id\",\"keyText\",\"secondText\",\"choiceText\",\"extraText1\",\"extraText2\","
    "\"extraText3\",\"extraText4\" FROM \"StoredRecord\"";

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    }
}

std::string databasePath() {
    auto& service = toolkit::DependencyLookup::get<records::StoragePlatformService>();
    return (fs::path(service.databaseFolder()) / res::DatabaseFileName).string();
}

// A sandbox of its own, holding exactly `rows` plants.
void prepare(int rows) {
    static int prepared = -1;
    if (prepared == rows) {
        return;
    }
    fs::remove(databasePath());
    LocalStore store; // makes the file and the table as the application does
    store.close();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO \"StoredRecord\" (\"keyText\",\"secondText\","
                             "\"choiceText\") VALUES (?,?,?)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < rows; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "tag-%05d", i);
        const std::string second = "Nickname " + std::to_string(i);
        const auto& family =
            res::ChoiceItemTexts[static_cast<std::size_t>(i) % res::ChoiceItemTexts.size()];
        sqlite3_bind_text(insert, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, family.data(), static_cast<int>(family.size()),
                          SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    prepared = rows;
}

void readRow(sqlite3_stmt* statement, StoredRecord& record) {
    record.id = sqlite3_column_int(statement, 0);
    toolkit::Text* texts[] = {&record.keyText,    &record.secondText, &record.choiceText,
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

// The baseline's scoped use: open, make the table when missing, run one query, close.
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

void BM_Store_ScopedList(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LocalStore store;
        auto list = store.listRecords();
        store.close();
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_Baseline_ScopedList(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    const std::string path = databasePath();
    const std::string sql = std::string(SelectSql) + " ORDER BY \"id\" ASC";
    for (auto _ : state) {
        std::vector<StoredRecord> list;
        rawScopedUse(path, sql, [&](sqlite3_stmt* statement) {
            int result;
            while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
                readRow(statement, list.emplace_back());
            }
            check(result, nullptr);
        });
        benchmark::DoNotOptimize(list.data());
    }
}

// The worst case: the key is on the last row.
const toolkit::Text LastKey = "tag-09999";

void BM_Store_ScopedFind(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LocalStore store;
        auto found = store.findRecord(LastKey);
        store.close();
        if (!found) {
            state.SkipWithError("the key was not found");
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_Baseline_ScopedFind(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    const std::string path = databasePath();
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
        if (!found) {
            state.SkipWithError("the key was not found");
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_Store_ScopedList)->Arg(10)->Arg(1'000)->Arg(10'000);
BENCHMARK(BM_Baseline_ScopedList)->Arg(10)->Arg(1'000)->Arg(10'000);
BENCHMARK(BM_Store_ScopedFind)->Arg(10'000);
BENCHMARK(BM_Baseline_ScopedFind)->Arg(10'000);

// Prints the usual table, then each store figure as a ratio to its baseline (the fastest
// repetition of each, which is the least disturbed by the rest of the machine).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.run_name.function_name + "/" + run.run_name.args;
                double time = run.GetAdjustedRealTime();
                auto [it, added] = fastest_.emplace(name, time);
                if (!added) {
                    it->second = std::min(it->second, time);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const auto& [name, time] : fastest_) {
            if (name.rfind("BM_Store_", 0) != 0) {
                continue;
            }
            std::string baseline = "BM_Baseline_" + name.substr(9);
            if (auto found = fastest_.find(baseline); found != fastest_.end()) {
                std::printf("ratio %-24s %.3f  (store %.1f us, baseline %.1f us)\n",
                            name.substr(9).c_str(), time / found->second, time / 1000.0,
                            found->second / 1000.0);
            }
        }
    }

private:
    std::map<std::string, double> fastest_;
};

} // namespace

int main(int argc, char** argv) {
    // Lists of thousands of records are megabytes: keep them on the heap for both sides, so
    // that the allocator's adaptive mmap threshold does not charge page faults to whichever
    // side happens to run first.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::string home = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
    if (!::mkdtemp(home.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    app::registerPlatformServices();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();

    toolkit::DependencyLookup::clear();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
