// The guarded stream on its own: its connection, and a sink that fails.
#include "net/guarded_stream.hpp"
#include "net_support.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace velora::test {
namespace {

// Records the status from head() and appends every body piece. It never cancels, and it can be
// told to throw from head() to test how exceptions travel.
class CollectingSink final : public StreamSink {
public:
    bool head(const StreamHead& head) override {
        // Throws before recording the status, so status() stays 0 in that case.
        if (m_throws) throw std::runtime_error("sink failed");
        m_status = head.status;
        return true;
    }
    bool body(std::string_view piece) override {
        m_body.append(piece);
        return true;
    }
    bool cancelled() override { return false; }

    void throw_at_head() { m_throws = true; }
    [[nodiscard]] std::uint16_t status() const { return m_status; }
    [[nodiscard]] const std::string& body() const { return m_body; }

private:
    bool m_throws = false;
    std::uint16_t m_status = 0;
    std::string m_body;
};

// The page fetch opens one kept connection. The stream must open its own second connection, later
// closed, while the next fetch reuses the first, so the count stays at 2.
TEST(GuardedStream, TakesNoConnectionFromThePagesFetchesAndLeavesNoneBehind) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(200, "at " + r.target); });
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/page", {}, system_resolvers())), nullptr);
    ASSERT_EQ(origin.connections(), 1);

    CollectingSink sink;
    // nullopt means the stream finished without an error.
    EXPECT_EQ(guarded_stream("http://203.0.113.10/film", {}, sink, system_resolvers()), std::nullopt);
    EXPECT_EQ(sink.status(), 200);
    EXPECT_EQ(sink.body(), "at /film");
    EXPECT_EQ(origin.connections(), 2);
    // The fetch's connection stays for the next fetch; the stream's is gone.
    EXPECT_TRUE(eventually([&] { return origin.open_connections() == 1; }));
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/page", {}, system_resolvers())), nullptr);
    EXPECT_EQ(origin.connections(), 2);
}

// The throw from head() must reach the caller, and the server must eventually see no connection
// left open.
TEST(GuardedStream, ASinkThatThrowsEndsTheTransferAndTheExceptionReachesTheCaller) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "film"); });
    CollectingSink sink;
    sink.throw_at_head();
    EXPECT_THROW(guarded_stream("http://203.0.113.10/film", {}, sink, system_resolvers()), std::runtime_error);
    EXPECT_TRUE(eventually([&] { return origin.open_connections() == 0; }));
}

}  // namespace
}  // namespace velora::test
