#pragma once
// A page's call of a host command, and the one reply it is owed.
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace velora {

// Sends the reply of one call exactly once, from any thread. A responder
// dropped without replying rejects the call, so no page promise is left
// hanging.
class Responder {
public:
    using Send = std::function<void(bool ok, nlohmann::ordered_json value)>;
    explicit Responder(Send send) : m_state(std::make_shared<State>(std::move(send))) {}

    void resolve(nlohmann::ordered_json value) const { m_state->send(true, std::move(value)); }
    void reject(nlohmann::ordered_json value) const { m_state->send(false, std::move(value)); }

private:
    struct State {
        explicit State(Send s) : sender(std::move(s)) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() {
            if (sender) sender(false, "comanda s-a încheiat fără răspuns");
        }
        void send(bool ok, nlohmann::ordered_json v) {
            Send once;
            {
                std::lock_guard lock(mutex);
                once = std::move(sender);
                sender = nullptr;
            }
            if (once) once(ok, std::move(v));
        }
        std::mutex mutex;
        Send sender;
    };
    std::shared_ptr<State> m_state;
};

struct Invocation {
    std::string command;
    nlohmann::ordered_json args;       // always an object
    std::string window_label;  // the calling window
    bool local_page = false;   // the caller shows one of the application's own pages
    Responder responder;
};

// The program's command dispatcher: false when the name is not one of its
// commands (the framework then answers "Command <name> not found").
using InvokeHandler = std::function<bool(Invocation&)>;

}  // namespace velora
