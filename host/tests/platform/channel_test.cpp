#include "platform/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(Channel, KeepsEachSendersOrderAcrossThreads) {
    auto [tx, rx] = velora::make_channel<std::pair<int, int>>();
    constexpr int k_senders = 4;
    constexpr int k_each = 500;
    std::vector<std::thread> threads;
    for (int s = 0; s < k_senders; ++s)
        threads.emplace_back([tx, s]() mutable {
            for (int i = 0; i < k_each; ++i) EXPECT_FALSE(tx.send({s, i}).has_value());
        });
    for (auto& t : threads) t.join();
    std::vector<int> next(k_senders, 0);
    for (int n = 0; n < k_senders * k_each; ++n) {
        auto v = rx.try_recv();
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->second, next[static_cast<std::size_t>(v->first)]++);
    }
    EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(Channel, AClosedReceiverHandsTheValueBack) {
    auto [tx, rx] = velora::make_channel<std::unique_ptr<int>>();
    rx.close();
    auto back = tx.send(std::make_unique<int>(7));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(**back, 7);
}

TEST(Channel, ReceiveWaitsForAValueFromAnotherThread) {
    auto [tx, rx] = velora::make_channel<int>();
    std::thread producer([tx]() mutable { tx.send(42); });
    std::optional<int> v;
    while (!v) v = rx.recv_for(100ms);
    producer.join();
    EXPECT_EQ(*v, 42);
}

TEST(OneShot, DeliversTheValueOrReportsWhyNot) {
    {
        auto [tx, rx] = velora::make_oneshot<int>();
        tx.send(5);
        std::optional<int> got;
        EXPECT_EQ(rx.wait_for(0ms, got), velora::OneShotStatus::value);
        EXPECT_EQ(got, 5);
    }
    {
        auto [tx, rx] = velora::make_oneshot<int>();
        { auto dropped = std::move(tx); }
        std::optional<int> got;
        EXPECT_EQ(rx.wait_for(std::chrono::minutes(5), got), velora::OneShotStatus::closed);
    }
    {
        auto [tx, rx] = velora::make_oneshot<int>();
        std::optional<int> got;
        EXPECT_EQ(rx.wait_for(1ms, got), velora::OneShotStatus::timeout);
    }
}

}  // namespace
