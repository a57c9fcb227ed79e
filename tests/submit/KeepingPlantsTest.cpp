// A confirmed plant is never lost: the store is made sure of before the service is asked, and a
// store that fails after the confirmation keeps the entries for a second try, which the stand-in
// service (its own logic behind the loopback server) accepts again. Each fault is a real one of
// the database file or its file system.
#include "SubmitFixture.hpp"

#include "support/FileFaults.hpp"

#include <service/PlantService.hpp>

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
            files.emplace(fs::path(support::databaseFolder()), 256 * 1024);
            if (!files->mounted()) {
                GTEST_SKIP() << "a small file system cannot be mounted here: " << files->whyNot();
            }
            breakage = std::make_unique<FullFileSystem>(*files);
            break;
        }
    }

    // Every request is answered by the stand-in service's own logic; `before` runs first.
    void serveLikeTheStandIn(std::function<void()> before = {}) {
        server.on("", [this, before](const std::string& target) {
            if (before) {
                before();
            }
            const auto answer = standIn.answer("GET", target);
            support::ScriptedReply reply;
            reply.status = answer.status;
            reply.body = answer.body;
            reply.contentType = answer.contentType;
            return reply;
        });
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
    service::PlantService standIn;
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
    support::SmallFileSystem files(fs::path(support::databaseFolder()), 256 * 1024);
    if (!files.mounted()) {
        GTEST_SKIP() << "a small file system cannot be mounted here: " << files.whyNot();
    }
    openRegister();
    serviceAnswers(submittest::acceptedReply());
    const std::string nickname(40 * 1024, 'n');
    fillForm("ROSE-7", nickname, Roses);
    files.fill(20 * 1024);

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

} // namespace
