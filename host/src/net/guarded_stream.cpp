#include "net/guarded_stream.hpp"

#include "net/guarded_request.hpp"

#include <memory>

namespace velora {
namespace {

struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// A stream: a handle of its own for each hop, so its connection is
// never taken from another request nor left behind for one, and a transfer
// loop that can be told to stop.
class StreamTransport final : public HopTransport {
public:
    explicit StreamTransport(StreamSink& sink) : m_sink(sink) {}

    CURL* open(const std::string&) override { return curl_easy_init(); }
    void close(CURL* curl) override { curl_easy_cleanup(curl); }
    void configure(CURL* curl) override {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, k_stall_bytes_per_second);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(k_stall_time.count()));
    }

    // curl_easy_perform waits up to a second at a time on a quiet
    // connection (one that has not answered yet, or a slow film) before any
    // callback of ours could run, so the transfer runs here, in a loop that
    // looks at the cancel condition between its waits.
    CURLcode perform(CURL* curl, HopState& state) override {
        const std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
        if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        CURLcode result = CURLE_OK;
        while (true) {
            if (m_sink.cancelled()) {
                state.stopped = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            if (running == 0) {
                int queued = 0;
                const CURLMsg* done = curl_multi_info_read(multi.get(), &queued);
                result = done != nullptr && done->msg == CURLMSG_DONE ? done->data.result : CURLE_OK;
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(k_stream_poll_interval.count()), nullptr);
        }
        // Removing the handle ends a transfer still under way and closes its
        // connection (reuse is forbidden): nothing stays open once this returns.
        curl_multi_remove_handle(multi.get(), curl);
        return result;
    }

    bool head(const StreamHead& head) override { return m_sink.head(head); }
    bool body(std::string_view piece) override { return m_sink.body(piece); }

private:
    StreamSink& m_sink;
};

}  // namespace

std::optional<std::string> guarded_stream(std::string_view url, const HeaderPairs& headers, StreamSink& sink,
                                          const FetchResolvers& resolvers) {
    FetchOptions options;
    options.headers = headers;
    StreamTransport transport(sink);
    auto outcome = guarded_request(url, options, CallerHeaders::every_hop, transport, resolvers);
    if (auto* error = std::get_if<std::string>(&outcome)) return std::move(*error);
    return std::nullopt;
}

}  // namespace velora
