// A confirmed plant is never lost and never kept twice: the store is made sure of before the
// service is asked; a store that fails after the confirmation keeps the entries for a second try,
// which the stand-in service (its own logic behind the loopback server) accepts again; a plant
// saved whose list could not be shown is said to be saved; and a plant already stored as one row
// is not stored again. Each fault is a real one of the database file or its file system.
#include "SubmitFixture.hpp"

#include "support/FileFaults.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using submittest::isRequestErrorMessage;

const std::string_view Roses = res::ChoiceItemTexts[17];

enum class Fault { Damaged, ReadOnly, Full };

// One fault of the database: how it is made and mended. Both may run on the server's thread.
class Breakage {
public:
    virtual ~Breakage() = default;
    virtual void make() = 0;
    virtual void mend() = 0;
};

// The file's bytes are no database any more.
class DamagedFile : public Breakage {
public:
    void make() override { original_ = submittest::SubmitFixture::damageDatabase(); }
    void mend() override { submittest::SubmitFixture::restoreDatabase(original_); }

private:
    std::string original_;
};

// The file may be read but not written; the test's thread obeys that even as root.
class ReadOnlyFile : public Breakage {
public:
    void make() override { setMode(S_IRUSR); }
    void mend() override { setMode(S_IRUSR | S_IWUSR); }

private:
    static void setMode(mode_t mode) {
        ASSERT_EQ(::chmod(submittest::SubmitFixture::databasePath().c_str(), mode), 0);
    }
};

// The small file system that holds the database folder has no byte left.
class FullFileSystem : public Breakage {
public:
    explicit FullFileSystem(support::SmallFileSystem& files) : files_(files) {}
    void make() override { files_.fill(); }
    void mend() override { files_.release(); }

private:
    support::SmallFileSystem& files_;
};

class KeepingPlantsTest : public submittest::SubmitFixture,
                          public ::testing::WithParamInterface<Fault> {
protected:
    void SetUp() override {
        switch (GetParam()) {
        case Fault::Damaged:
            breakage = std::make_unique<DamagedFile>();
            break;
        case Fault::ReadOnly:
            permissions.emplace();
            if (!permissions->holds()) {
                GTEST_SKIP() << "a read-only file cannot be made here: " << permissions->whyNot();
            }
            breakage = std::make_unique<ReadOnlyFile>();
            break;
        case Fault::Full:
            files.emplace(fs::path(support::databaseFolder()), std::size_t{256} * 1024);
            if (!files->mounted()) {
                GTEST_SKIP() << "a small file system cannot be mounted here: " << files->whyNot();
            }
            breakage = std::make_unique<FullFileSystem>(*files);
            break;
        }
    }

    // The message names the database file, and neither its folder nor the sandbox.
    void expectNamesOnlyTheFile(const std::string& message) {
        EXPECT_NE(message.find(res::DatabaseFileName), std::string::npos) << message;
        EXPECT_EQ(message.find(support::databaseFolder()), std::string::npos) << message;
        EXPECT_EQ(message.find(app.dataHome().string()), std::string::npos) << message;
    }

    std::optional<support::ObeyingPermissions> permissions;
    std::optional<support::SmallFileSystem> files;
    std::unique_ptr<Breakage> breakage;
};

TEST_P(KeepingPlantsTest, AStoreThatCannotWriteStopsTheRegistrationBeforeAnythingIsSent) {
    openRegister();
    serveLikeTheStandIn();
    fillForm("ROSE-7", "Climber", Roses);
    breakage->make();

    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    const auto message = app.alert()->message;
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_TRUE(support::matchesFormat(res::DatabaseErrorFormat, message)) << message;
    expectNamesOnlyTheFile(message);
    EXPECT_FALSE(busy());
    app.answer(res::DismissText);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(server.requestCount(), 0u) << "the service was asked to register a plant";
    EXPECT_EQ(entryText("keyEntry"), "ROSE-7");
    EXPECT_EQ(entryText("secondTextEntry"), "Climber");

    breakage->mend();
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"ROSE-7"});
}

TEST_P(KeepingPlantsTest, APlantConfirmedButNotSavedIsSavedWhenRegisteredAgain) {
    openRegister();
    std::atomic<int> requests = 0;
    // The store fails once the check before sending has passed: while the service decides.
    serveLikeTheStandIn([&] {
        if (++requests == 1) {
            breakage->make();
        }
    });
    fillForm("ROSE-7", "Climber", Roses);

    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    const auto message = app.alert()->message;
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_TRUE(support::matchesFormat(res::RegisteredNotSavedFormat, message)) << message;
    EXPECT_FALSE(isRequestErrorMessage(message)) << "the service is not to blame";
    expectNamesOnlyTheFile(message);
    EXPECT_FALSE(busy());
    app.answer(res::DismissText);
    EXPECT_EQ(entryText("keyEntry"), "ROSE-7");
    EXPECT_EQ(entryText("secondTextEntry"), "Climber");
    EXPECT_TRUE(listedKeys().empty());

    breakage->mend();
    EXPECT_TRUE(stored().empty());
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    EXPECT_EQ(requests, 2);
    const auto records = stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].keyText, "ROSE-7");
    EXPECT_EQ(records[0].secondText, "Climber");
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"ROSE-7"});
    EXPECT_EQ(entryText("keyEntry"), "");
}

// A disk with room for a small write but not for this plant's row: the check before sending
// must prove that the row itself fits.
class NearlyFullDiskTest : public submittest::SubmitFixture {};

TEST_F(NearlyFullDiskTest, ARowThatDoesNotFitStopsTheRegistrationBeforeAnythingIsSent) {
    support::SmallFileSystem files(fs::path(support::databaseFolder()), std::size_t{256} * 1024);
    if (!files.mounted()) {
        GTEST_SKIP() << "a small file system cannot be mounted here: " << files.whyNot();
    }
    openRegister();
    serviceAnswers(submittest::acceptedReply());
    // A row larger than the room left: a nickname far past what the field takes, which the
    // field is let take here.
    const std::string nickname(std::size_t{40} * 1024, 'n');
    app.find<toolkit::Entry>("secondTextEntry").setTextLimit(0);
    fillForm("ROSE-7", nickname, Roses);
    files.fill(std::size_t{20} * 1024);

    app.tap("submitButton");
    ASSERT_NE(app.alert(), nullptr);
    const auto message = app.alert()->message;
    EXPECT_TRUE(support::matchesFormat(res::DatabaseErrorFormat, message)) << message;
    app.answer(res::DismissText);
    EXPECT_EQ(server.requestCount(), 0u) << "the service was asked to register a plant";
    EXPECT_EQ(entryText("secondTextEntry"), nickname);

    files.release();
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].secondText, nickname);
    EXPECT_EQ(stored()[0].id, 1) << "the rows written by the checks are gone without a trace";
}

INSTANTIATE_TEST_SUITE_P(Faults, KeepingPlantsTest,
                         ::testing::Values(Fault::Damaged, Fault::ReadOnly, Fault::Full),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             switch (info.param) {
                             case Fault::Damaged:
                                 return "DamagedFile";
                             case Fault::ReadOnly:
                                 return "ReadOnlyFile";
                             case Fault::Full:
                                 return "FullFileSystem";
                             }
                             return "";
                         });

// ---- Stored once ----

class StoredOnceTest : public submittest::SubmitFixture {
protected:
    // Rows of the plant in the database file, read past the application (whose list may fail).
    static int rowsOf(const std::string& key) {
        SQLite::Database raw(databasePath().string(), SQLite::OPEN_READONLY);
        SQLite::Statement count(raw, "SELECT count(*) FROM StoredRecord WHERE keyText = ?");
        count.bind(1, key);
        count.executeStep();
        return count.getColumn(0).getInt();
    }
    static void writeStraight(const std::string& sql) {
        SQLite::Database raw(databasePath().string(), SQLite::OPEN_READWRITE);
        raw.exec(sql);
    }
};

// Once the row is in the store, what fails after it (the list cannot be read) is said as that:
// the plant is saved, the entries are done with, and registering it again does not store it
// twice. A row whose id a record cannot hold is never kept: the plant is said not saved, and the
// entries stay for another try.
TEST_F(StoredOnceTest, APlantSavedButNotListedIsSaidToBeSavedAndNotStoredAgain) {
    const struct {
        const char* what;
        std::string sql;
        bool saved;
    } faults[] = {
        {"its id is beyond what a record holds",
         "INSERT INTO sqlite_sequence (name, seq) VALUES ('StoredRecord', 2147483647)", false},
        {"another row cannot be read",
         "INSERT INTO StoredRecord (id, keyText) VALUES (-1099511627776, 'BROKEN')", true},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        serveLikeTheStandIn();
        openRegister();
        writeStraight(fault.sql);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            fillForm("ROSE-7", "Climber", Roses);
            app.tap("submitButton");
            ASSERT_NE(app.alert(), nullptr);
            const auto message = app.alert()->message;
            EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
            EXPECT_TRUE(support::matchesFormat(
                fault.saved ? res::SavedNotListedFormat : res::RegisteredNotSavedFormat, message))
                << message;
            EXPECT_FALSE(busy());
            app.answer(res::DismissText);
            EXPECT_EQ(entryText("keyEntry"), fault.saved ? "" : "ROSE-7");
            EXPECT_EQ(entryText("secondTextEntry"), fault.saved ? "" : "Climber");
            EXPECT_EQ(rowsOf("ROSE-7"), fault.saved ? 1 : 0);
        }
        EXPECT_EQ(server.requestCount(), 2u);

        // A fresh start: no plant, no sequence, no service memory.
        server.clear();
        standIn = service::PlantService();
        writeStraight("DELETE FROM StoredRecord; DELETE FROM sqlite_sequence");
        app.tap("homeButton");
    }
}

// Two quick taps send two registrations; the service accepts both, and the plant is stored once
// with both alerts saying it was registered. The same plant registered again later is not
// stored again either; one with another tag is.
TEST_F(StoredOnceTest, TwoQuickTapsStoreThePlantOnce) {
    serveLikeTheStandIn();
    openRegister();
    fillForm("ROSE-7", "Climber", Roses);

    auto& submit = app.find<toolkit::Button>("submitButton");
    ASSERT_TRUE(submit.tap());
    ASSERT_TRUE(submit.tap());
    app.runUntilIdle();
    app.dismissAlert(res::SubmitAcceptedText);
    app.runUntilIdle();
    app.dismissAlert(res::SubmitAcceptedText);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"ROSE-7"});
    EXPECT_EQ(entryText("keyEntry"), "");

    fillForm("ROSE-7", "Climber", Roses);
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    EXPECT_EQ(stored().size(), 1u);

    fillForm("ROSE-8", "Climber", Roses);
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText);
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"ROSE-7", "ROSE-8"}));
}

} // namespace
