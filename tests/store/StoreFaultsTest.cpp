/*
 * Drives a store into failures of the file system and of locking, and checks that each one ends in
 * an orm::Error naming the cause and the path. It also checks that rows already stored read back
 * unchanged with a fresh store. ChildProcess forks the test when a fault needs another user or a
 * killed process; the child reports through a pipe, one line at a time, and the parent reads those
 * lines in the order they were said. The last test checks the permission bits of the folders and
 * the file a store creates.
 */
#include "StoreSandbox.hpp"

#include <orm/Connection.hpp>
#include <records/LocalStore.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using records::LocalStore;
using records::StoredRecord;
using storetest::fields;
using storetest::plant;
using testing::HasSubstr;

// A forked copy of the test process that runs `work` and reports lines through a pipe. The
// child never returns into the test framework.
class ChildProcess {
public:
    // Each line reaches the parent as soon as it is said.
    using Say = std::function<void(const std::string&)>;

    // Makes the pipe before forking, so both processes hold its ends. The child exits with 0 when
    // work returns, 2 when it throws (after saying why), and 3 when a line cannot be written.
    explicit ChildProcess(const std::function<void(const Say&)>& work) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            // Each line and its newline go out in one write call, so the parent never sees half of
            // a line followed by another line.
            const Say say = [&](const std::string& line) {
                const std::string text = line + "\n";
                if (::write(fds[1], text.data(), text.size()) < 0) {
                    ::_exit(3);
                }
            };
            try {
                work(say);
            } catch (const std::exception& e) {
                say(std::string("child failed: ") + e.what());
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent closed its write end above, so read reports end of file once the child exits;
        // without that, readLine would block forever on a dead child.
        read_ = fds[0];
    }
    // A child still running is killed and reaped here, so a test that stops early does not leave
    // it paused.
    ~ChildProcess() {
        if (pid_ > 0) {
            kill();
        }
        ::close(read_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child said; empty when the child ended first.
    std::string readLine() {
        std::string line;
        char c;
        // Reads one byte at a time so nothing past the newline is taken from the pipe. A read of 0
        // (child gone) or an error ends the line as it stands.
        while (::read(read_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        wait();
    }
    // The child's exit status, or 128 + the signal that ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // For example, a child ended by SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // -1 means there is no child left to kill or wait for; wait sets it.
    pid_t pid_ = -1;
    int read_ = -1;
};

class StoreFaultsTest : public storetest::StoreSandbox {
protected:
    // The records are returned as insertRecord left them, so later tests can use their ids.
    std::vector<StoredRecord> storeTwo() {
        std::vector<StoredRecord> records{plant("Rose-01"), plant("Fern-02")};
        LocalStore store;
        for (auto& record : records) {
            store.insertRecord(record);
        }
        store.close();
        return records;
    }
    void expectRows(const std::vector<StoredRecord>& expected) {
        LocalStore store;
        auto listed = store.listRecords();
        store.close();
        // Sizes are asserted first so the loop never indexes past either vector; rows are compared
        // in listRecords order.
        ASSERT_EQ(listed.size(), expected.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(fields(listed[i]), fields(expected[i]));
        }
    }
    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& file, const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
    }
};

TEST_F(StoreFaultsTest, AFileThatIsNotADatabaseIsReportedAndLeftAsItWas) {
    fs::create_directories(databaseFolder());
    std::string notes;
    for (int i = 0; i < 200; ++i) {
        notes += "Water the ferns on Sunday; repot the rose in March.\n";
    }
    write(databasePath(), notes);
    try {
        LocalStore store;
        FAIL() << "a store opened a file that is not a database";
    } catch (const orm::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("file is not a database"));
        EXPECT_THAT(e.what(), HasSubstr(databasePath().string()));
    }
    // The file must be byte for byte as written: opening did not turn it into a database.
    EXPECT_EQ(contentOf(databasePath()), notes);
}

TEST_F(StoreFaultsTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file sits at the path of the first folder segment, so the folder beneath it cannot
    // be made.
    const auto blocker = ios::documentsFolder() / res::DatabaseFolderSegments[0];
    write(blocker, "a file where the database folder belongs");
    try {
        LocalStore store;
        FAIL() << "a store opened without its folder";
    } catch (const orm::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot create the folder " + blocker.string()));
    }
    EXPECT_EQ(contentOf(blocker), "a file where the database folder belongs");
}

TEST_F(StoreFaultsTest, AFolderThatCannotBeWrittenIsReportedAndTheRowsStay) {
    auto rows = storeTwo();
    const auto emptyHome = ios::documentsFolder() / "Elsewhere";
    fs::create_directories(emptyHome);
    // Write permission means nothing to root: the child gives up root first.
    ChildProcess child([&](const ChildProcess::Say& say) {
        // As root, the sandbox is given to nobody (or uid and gid 65534 when that user is
        // missing). setgid must come before setuid, because without root the group can no longer
        // be changed.
        if (::geteuid() == 0) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child has one thread
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            for (const auto& entry : fs::recursive_directory_iterator(sandbox.path())) {
                if (::chown(entry.path().c_str(), uid, gid) != 0) {
                    throw std::runtime_error("chown failed");
                }
            }
            if (::chown(sandbox.path().c_str(), uid, gid) != 0 || ::setgid(gid) != 0 ||
                ::setuid(uid) != 0) {
                throw std::runtime_error("cannot give up root");
            }
        }
        // Read and execute only: the existing file stays readable but no file can be created in
        // these folders, so listing works and writing does not.
        fs::permissions(databaseFolder(), fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(emptyHome, fs::perms::owner_read | fs::perms::owner_exec);

        LocalStore store;
        say("listed " + std::to_string(store.listRecords().size()));
        auto record = plant("Tulip-03");
        try {
            store.insertRecord(record);
            say("inserted");
        } catch (const orm::Error& e) {
            say(std::string("insert: ") + e.what());
        }
        store.close();
        try {
            // Opens a connection directly, outside the store, to check the message for a file that
            // cannot be created.
            orm::Platform platform;
            orm::Connection connection(platform, emptyHome / "new.db3");
            say("opened");
        } catch (const orm::Error& e) {
            say(std::string("open: ") + e.what());
        }
    });
    EXPECT_EQ(child.readLine(), "listed 2");
    const auto insert = child.readLine();
    EXPECT_THAT(insert, HasSubstr("insert: cannot write to the table StoredRecord of " +
                                  databasePath().string()));
    const auto open = child.readLine();
    EXPECT_THAT(open, HasSubstr("open: cannot create the database file " +
                                (emptyHome / "new.db3").string()));
    EXPECT_THAT(open, HasSubstr("Permission denied"));
    // Status 0 means work returned without throwing.
    EXPECT_EQ(child.wait(), 0);

    // The child's permission change is on the shared file system; restoring it lets expectRows
    // open the store.
    fs::permissions(databaseFolder(), fs::perms::owner_all);
    expectRows(rows);
}

TEST_F(StoreFaultsTest, ABrieflyLockedDatabaseIsWaitedFor) {
    auto rows = storeTwo();
    // Another program holds the write lock, and lets it go the moment the store finds it held.
    SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    other.exec("DELETE FROM \"StoredRecord\" WHERE id = " + std::to_string(rows[1].id));
    int waits = 0;
    // Called when the store finds the lock held. The first call rolls back the other connection's
    // delete, freeing the lock; the result is true for the first nine calls only.
    storePlatform().setLockWait([&] {
        if (waits++ == 0) {
            other.exec("ROLLBACK");
        }
        return waits < 10;
    });
    auto record = plant("Tulip-03");
    {
        LocalStore store;
        EXPECT_EQ(store.insertRecord(record), 1);
        store.close();
    }
    storePlatform().setLockWait(nullptr);
    EXPECT_GE(waits, 1) << "the store never met the other program's lock";
    // The delete was rolled back, so both earlier rows stay next to the new one.
    rows.push_back(record);
    expectRows(rows);
}

TEST_F(StoreFaultsTest, ALockHeldLongerEndsInAClearErrorAndTheRowsStay) {
    auto rows = storeTwo();
    const struct {
        const char* lock;
        // IMMEDIATE lets the store open and list but not insert; EXCLUSIVE makes the store's
        // construction itself throw.
        bool storeOpens; // readers pass a writer's reservation, not an exclusive lock
    } cases[] = {{"BEGIN IMMEDIATE", true}, {"BEGIN EXCLUSIVE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
        other.exec(c.lock);
        try {
            LocalStore store;
            EXPECT_TRUE(c.storeOpens);
            EXPECT_EQ(store.listRecords().size(), rows.size());
            auto record = plant("Tulip-03");
            store.insertRecord(record);
            ADD_FAILURE() << "an insert went through a held lock";
        } catch (const orm::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("database is locked"));
            EXPECT_THAT(e.what(), HasSubstr(databasePath().string()));
        }
        // Releasing the lock lets the next case, and expectRows, reach the file.
        other.exec("ROLLBACK");
    }
    expectRows(rows);
}

TEST_F(StoreFaultsTest, AnInsertThatReturnedSurvivesTheProcessBeingKilled) {
    auto rows = storeTwo();
    ChildProcess child([](const ChildProcess::Say& say) {
        LocalStore store;
        auto record = plant("Tulip-03", "Kept", "Liliaceae");
        store.insertRecord(record);
        say(std::to_string(record.id));
        ::pause(); // killed here, with the store still open
    });
    const std::string id = child.readLine();
    // An empty line means the child ended before reporting an id.
    ASSERT_FALSE(id.empty());
    child.kill();

    LocalStore store;
    auto found = store.findRecord("Tulip-03");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::to_string(found->id), id);
    EXPECT_EQ(found->secondText, "Kept");
    EXPECT_EQ(store.listRecords().size(), 3u);
}

TEST_F(StoreFaultsTest, TheFoldersAndTheFileAreOwnerOnly) {
    storeTwo();
    auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Masking with 07777 drops the file-type bits: a regular file with mode 0100600 gives
        // 0600.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(databaseFolder().parent_path()), 0700u);
    EXPECT_EQ(mode(databaseFolder()), 0700u);
    EXPECT_EQ(mode(databasePath()), 0600u);
}

} // namespace
