/*
 * Checks each message a page sends and answers the framework commands among them.
 * handle_page_message refuses text nested too deep, text that does not parse to an object, and
 * objects without this run's key or a string command. It then builds an Invocation, with args as
 * an empty object when they are missing or not an object. A framework command must pass the
 * permission table and is answered by framework_command; any other command goes to the program's
 * invoke handler.
 */
#include "platform/page_calls.hpp"

#include "base/command_args.hpp"
#include "base/page_json.hpp"

namespace velora::platform {
namespace {

using json = nlohmann::ordered_json;

// The payload of an event: any JSON value, null when the key is missing.
json payload_of(const json& args) {
    const auto it = args.find("payload");
    return it == args.end() ? json(nullptr) : *it;
}

}  // namespace

// Counts bracket depth outside strings, with a backslash skipping the next character so an escaped
// quote does not end a string; a closer at depth 0 is ignored. With limit 2, "[[[1]]]" returns
// true at the third '[', while "[\"[[[\"]" never passes depth 1.
bool nests_deeper_than(std::string_view json_text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : json_text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

void framework_command(Application& app, Invocation& call) {
    const std::string& c = call.command;
    ArgReader args(call.args, c);
    if (c == "plugin:event|listen") {
        // page API listen(event, handler): the handler's id comes back.
        args.string("event");
        // The handler id is sent back as it came; this function records no listener.
        const std::uint32_t id = args.u32("handler");
        if (!args.ok()) return call.responder.reject(args.error());
        call.responder.resolve(id);
    } else if (c == "plugin:event|unlisten") {
        args.string("event");
        args.u32("eventId");
        if (!args.ok()) return call.responder.reject(args.error());
        call.responder.resolve(nullptr);
    } else if (c == "plugin:event|emit" || c == "plugin:event|emit_to") {
        // page API emit(event, payload); emit_to's target is not looked at:
        // every window hears every event.
        const std::string event = args.string("event");
        if (!args.ok()) return call.responder.reject(args.error());
        // A missing payload is emitted as JSON null.
        app.emit(event, payload_of(call.args));
        call.responder.resolve(nullptr);
    } else if (c == "plugin:app|name") {
        call.responder.resolve(std::string(app.context().identity.product_name));
    } else if (c == "plugin:app|version") {
        call.responder.resolve(std::string(app.context().identity.version));
    } else if (c == "plugin:app|identifier") {
        call.responder.resolve(std::string(app.context().identity.identifier));
    } else if (c == "plugin:window|is_fullscreen") {
        const Window* w = app.window(call.window_label);
        // A missing window and a window whose fullscreen() gives no value are both refused as
        // "window not found".
        const auto fs = w != nullptr ? w->fullscreen() : std::nullopt;
        if (fs) call.responder.resolve(*fs);
        else call.responder.reject("window not found");
    } else {
        // The other granted commands have no use in this program.
        call.responder.reject("Command " + c + " not found");
    }
}

void handle_page_message(Application& app, const InvokeHandler& invoke, std::string_view run_key,
                         const std::string& window_label, bool local_page, std::string_view text, Responder responder) {
    // The depth check runs on the raw text, before any parsing, so deeply nested input never
    // reaches the parser.
    if (nests_deeper_than(text, k_max_message_depth)) return responder.reject(std::string(k_message_refused));
    const json parsed = parse_page_json(text);
    // Anything without the run's key did not come from our page API.
    if (!parsed.is_object()) return responder.reject(std::string(k_message_refused));
    const json::object_t& message = parsed.get_ref<const json::object_t&>();
    const auto key = message.find("key");
    const auto cmd = message.find("cmd");
    // The key must equal run_key exactly, and cmd must be a string; either failure gets the same
    // refusal as unparsable text.
    if (key == message.end() || !key->second.is_string() || key->second.get_ref<const std::string&>() != run_key ||
        cmd == message.end() || !cmd->second.is_string())
        return responder.reject(std::string(k_message_refused));
    const auto args = message.find("args");
    Invocation call{cmd->second.get<std::string>(),
                    args != message.end() && args->second.is_object() ? args->second : json::object(), window_label,
                    local_page, std::move(responder)};
    if (PermissionTable::is_framework_command(call.command)) {
        // A refusal reason from the permission check is sent to the page as the rejection.
        if (auto refused = app.context().permissions.check(call.command, call.window_label, local_page))
            return call.responder.reject(*refused);
        return framework_command(app, call);
    }
    // An empty invoke handler, or one that returns false, leaves the command unanswered, so it is
    // rejected here as not found.
    if (!invoke || !invoke(call)) call.responder.reject("Command " + call.command + " not found");
}

}  // namespace velora::platform
