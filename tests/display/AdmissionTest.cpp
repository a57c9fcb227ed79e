// Which connection the device screen's server closes to make room for a new one, on connections
// of every kind, without a socket.
#include "Admission.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using display::detail::Admission;
using display::detail::Connection;
using namespace std::chrono_literals;

enum class Kind {
    Page,     // showed the token
    New,      // within its grace
    Silent,   // past its grace, sent nothing
    Stalled,  // past its grace, sent part of a request and stopped
    Arriving, // past its grace, its first bytes are coming in
};

struct Peer final : Connection {
    explicit Peer(Kind kind) : kind(kind) {}
    void shutdown() override { closed = true; }
    bool stalled() const override { return kind == Kind::Stalled; }
    bool arriving() const override { return kind == Kind::Arriving; }
    Kind kind;
    bool closed = false;
};

TEST(AdmissionTest, EveryPlaceTakenTheLeastWantedConnectionMakesRoomOrNoneDoes) {
    using enum Kind;
    const struct {
        const char* why;
        std::vector<Kind> held; // oldest first
        int closed;             // the one that makes room, -1 for none
    } cases[] = {
        {"pages with the token are never closed", {Page, Page, Page}, -1},
        {"new connections keep their grace", {New, New, Page}, -1},
        {"a stalled one goes before older silent ones", {Silent, Silent, Stalled}, 2},
        {"the oldest silent one goes while silent ones are many", {Silent, Silent, Page}, 0},
        {"a lone silent one among newer ones stays: a browser's spare", {Silent, New, New}, -1},
        {"one whose request is arriving stays", {Arriving, Silent, Silent}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Admission admission(c.held.size());
        std::deque<Peer> peers;
        for (const auto kind : c.held) {
            auto& peer = peers.emplace_back(kind);
            admission.add(peer);
            peer.trusted = kind == Page;
            if (kind != New) {
                peer.opened -= Admission::FirstBytesGrace + 1ms;
            }
        }
        EXPECT_EQ(admission.mayAccept(), c.closed >= 0);
        admission.makeRoom();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            EXPECT_EQ(peers[i].closed, static_cast<int>(i) == c.closed) << "connection " << i;
        }
    }
}

TEST(AdmissionTest, AFreePlaceClosesNothing) {
    Admission admission(2);
    Peer silent(Kind::Silent);
    admission.add(silent);
    silent.opened -= Admission::FirstBytesGrace + 1ms;
    EXPECT_TRUE(admission.mayAccept());
    admission.makeRoom();
    EXPECT_FALSE(silent.closed);
}

} // namespace
