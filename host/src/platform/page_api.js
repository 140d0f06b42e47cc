// The host page API: the one way a page reaches the host. Commands travel
// over the "velora" script message channel with a per-run key, replies come
// back as {ok, value} data and become a resolved or rejected promise; host
// events arrive through a delivery function that only the host calls.
(function () {
  "use strict";
  if (window.__VELORA_HOST__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.velora;
  if (!channel) return;
  var KEY = "__VELORA_INVOKE_KEY__";
  // Each stream scheme's base address (HTTP on loopback, as the media
  // element reads http(s) alone); the host writes them in.
  var STREAM_SCHEMES = {/*__VELORA_STREAM_SCHEMES__*/};
  var hasOwn = Object.prototype.hasOwnProperty;

  function invoke(cmd, args) {
    var message = { key: KEY, cmd: String(cmd), args: args === undefined ? {} : args };
    return channel.postMessage(message).then(function (reply) {
      if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
      throw reply && "value" in reply ? reply.value : null;
    });
  }

  var listeners = {};
  var nextId = 1;

  function listen(event, handler) {
    var name = String(event);
    var id = nextId++;
    return invoke("plugin:event|listen", { event: name, handler: id }).then(function () {
      (listeners[name] = listeners[name] || {})[id] = handler;
      return function unlisten() {
        if (listeners[name]) delete listeners[name][id];
        return invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(function () {});
      };
    });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: String(event), payload: payload === undefined ? null : payload }).then(
      function () {}
    );
  }

  function schemeUrl(path, scheme) {
    var name = String(scheme);
    var rest = String(path || "").replace(/^\/+/, "");
    // Own members only: "toString" or "__proto__" is no stream scheme.
    if (hasOwn.call(STREAM_SCHEMES, name)) return STREAM_SCHEMES[name] + rest;
    return name + "://localhost/" + rest;
  }

  function deliver(name, payloadJson) {
    var subs = listeners[name];
    if (!subs) return;
    var payload = JSON.parse(payloadJson);
    Object.keys(subs).forEach(function (id) {
      try {
        subs[id]({ event: name, id: Number(id), payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  Object.defineProperty(window, "__VELORA_HOST__", {
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit, schemeUrl: schemeUrl }),
  });
  Object.defineProperty(window, "__veloraDeliver", { value: deliver });
})();
