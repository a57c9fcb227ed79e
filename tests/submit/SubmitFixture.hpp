#pragma once
// A launched application talking to a loopback test server, with the register screen's
// vocabulary: fill the form, script the service's verdict, read the store.
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/TestServer.hpp"

#include <ios/Foundation.hpp>
#include <records/LocalStore.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <service/PlantService.hpp>
#include <submit_record/SubmitRecordScreen.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace submittest {

using support::isRequestErrorMessage;
using support::plant;

// The service's reply: one item per status, in order.
inline std::string statusReply(std::initializer_list<std::string_view> statuses) {
    auto items = nlohmann::json::array();
    for (auto status : statuses) {
        items.push_back({{std::string(res::SubmitReplyItemKeys[0]), status}});
    }
    return items.dump();
}

inline std::string acceptedReply() {
    return statusReply({res::AcceptedStatusValue});
}

class SubmitFixture : public ::testing::Test {
public:
    static std::filesystem::path databasePath() {
        return ios::documentsFolder() / res::DatabaseFolderSegments[0] /
               res::DatabaseFolderSegments[1] / res::DatabaseFileName;
    }

    // Overwrites the database file with bytes that are no database; returns what it held.
    static std::string damageDatabase() {
        std::ifstream in(databasePath(), std::ios::binary);
        std::string original{std::istreambuf_iterator<char>(in), {}};
        in.close();
        std::ofstream(databasePath(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
        return original;
    }
    static void restoreDatabase(const std::string& original) {
        std::ofstream(databasePath(), std::ios::binary | std::ios::trunc) << original;
    }

protected:
    SubmitFixture() { remote::setServiceBaseAddressForTesting(server.baseAddress()); }
    ~SubmitFixture() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    screens::SubmitRecordScreen& openRegister() {
        app.tap("registerButton");
        return app.top<screens::SubmitRecordScreen>();
    }

    void fillForm(std::string key, std::string nickname, std::string_view family) {
        app.type("keyEntry", std::move(key));
        app.type("secondTextEntry", std::move(nickname));
        app.chooseText("choicePicker", family);
    }

    // Every request gets this reply.
    void serviceAnswers(std::string body, int status = 200) {
        server.on("", support::ScriptedReply::json(std::move(body), status));
    }

    // Every request is answered by the stand-in service's own logic (which accepts a plant it
    // has registered before); `before` runs first, on the server's thread.
    void serveLikeTheStandIn(const std::function<void()>& before = {}) {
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

    std::vector<records::StoredRecord> stored() {
        records::LocalStore store;
        auto list = store.listRecords();
        store.close();
        return list;
    }

    records::StoredRecord seed(records::StoredRecord record) {
        return support::storePlants({std::move(record)}).front();
    }

    // The key texts of the rows the list on the top page shows.
    std::vector<std::string> listedKeys() {
        std::vector<std::string> keys;
        for (const auto& item : app.find<toolkit::RowList>("recordList").items()) {
            keys.push_back(item.property("keyText").value_or("<missing>"));
        }
        return keys;
    }

    std::string entryText(std::string_view name) { return app.find<toolkit::Entry>(name).text(); }
    bool busy() { return app.find<toolkit::BusyIndicator>("busyIndicator").busy(); }

    support::TestServer server;
    support::AppDriver app;
    service::PlantService standIn;
};

} // namespace submittest
