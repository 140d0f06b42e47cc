// Injected by the host before the page's own scripts, in every window.
// Plain ES2017 with no imports: the host embeds this text unchanged apart
// from the external-player flag.
(function () {
  "use strict";

  var host = window.__VELORA_HOST__;
  // TV platforms and plain browsers have no host: the front end then takes
  // its own paths, which it detects by the bridge objects being absent.
  if (!host || typeof host.invoke !== "function") return;

  // Defer so that fast channel browsing opens only the last stream focused.
  var PLAY_DELAY_MS = 100;
  // Long enough to cover the hop from the preview pane to the full player,
  // which stops and plays the same stream again.
  var STOP_DELAY_MS = 300;

  function noop() {}

  var hasEvents = typeof host.listen === "function";

  // A controls-bar window has no video element; reporting its empty
  // rectangle every frame would hide the main window's video.
  var IS_CONTROLS = /[?&]controls=1/.test(location.search);

  var mpvActive = false;
  var mpvLoaded = false;
  var eventSubs = [];
  var lastRectKey = "";
  var rafId = 0;
  var playTimer = null;
  var stopTimer = null;
  var pendingUrl = null;
  var pendingLive = false;
  var currentUrl = null;

  function deliver(p) {
    // A copy, so a subscriber that unsubscribes does not make another miss it.
    var subs = eventSubs.slice();
    for (var i = 0; i < subs.length; i++) {
      try {
        subs[i](p);
      } catch (e) {
        // one broken screen must not starve the others
      }
    }
  }

  function onMpvEvent(e) {
    var p = e && e.payload != null ? e.payload : {};
    var type = p.type;
    if (type === "loaded") {
      mpvLoaded = true;
    } else if (type === "error" || type === "ended") {
      mpvLoaded = false;
      // Choosing the same stream again must reopen it, not be taken for
      // the stream still playing.
      currentUrl = null;
    } else if (type === "retry") {
      // The host reloads the same stream; hiding the video window lets the
      // page's spinner show meanwhile.
      mpvLoaded = false;
    }
    deliver(p);
  }

  if (hasEvents) {
    try {
      var mpvListening = host.listen("mpv-event", onMpvEvent);
      if (mpvListening && typeof mpvListening.then === "function") mpvListening.then(noop, noop);
    } catch (e) {
      // without player events the page still plays in its own video element
    }
  }

  // A panel's direct TS live stream opens faster in mpv than its HLS variant.
  var LIVE_HLS = /\/live\/[\s\S]+\.m3u8(\?|$)/i;
  function toTs(url) {
    if (typeof url !== "string" || !LIVE_HLS.test(url)) return url;
    return url.replace(/\.m3u8(?=\?|$)/i, ".ts");
  }

  function fixed4(n) {
    return n.toFixed(4);
  }

  function pushRect() {
    var v = document.querySelector("video");
    var payload = { fx: 0, fy: 0, fw: 0, fh: 0, visible: false };
    if (mpvActive && mpvLoaded && v) {
      var r = v.getBoundingClientRect();
      var iw = window.innerWidth || 1;
      var ih = window.innerHeight || 1;
      if (r.width >= 2 && r.height >= 2) {
        // Fractions of the viewport stay right under any page zoom or display scale.
        payload = { fx: r.left / iw, fy: r.top / ih, fw: r.width / iw, fh: r.height / ih, visible: true };
      }
    }
    // Four decimals: sub-pixel jitter of layout must not flood the host.
    var key = [fixed4(payload.fx), fixed4(payload.fy), fixed4(payload.fw), fixed4(payload.fh), String(payload.visible)].join(",");
    if (key === lastRectKey) return;
    lastRectKey = key;
    host.invoke("mpv_set_rect", payload);
  }

  // Polled every frame: the video element can move by animation or
  // scrolling without any resize event.
  function rafLoop() {
    rafId = 0;
    try {
      pushRect();
    } catch (e) {
      // a failed report is replaced by the next frame's
    }
    // One pass runs after a stop clears mpvActive, and hides the video window.
    if (mpvActive) rafId = requestAnimationFrame(rafLoop);
  }

  function rafStart() {
    if (!IS_CONTROLS && !rafId) rafId = requestAnimationFrame(rafLoop);
  }

  function play(url, live) {
    url = toTs(url);
    mpvActive = true;
    pendingUrl = url;
    pendingLive = !!live;
    rafStart();
    if (stopTimer) {
      clearTimeout(stopTimer);
      stopTimer = null;
    }
    if (url === currentUrl) {
      // Keep the running stream; a freshly mounted player still waits for
      // "loaded", which the host will not send again.
      if (mpvLoaded) deliver({ type: "loaded" });
      return Promise.resolve(true);
    }
    mpvLoaded = false;
    if (playTimer) clearTimeout(playTimer);
    playTimer = setTimeout(function () {
      playTimer = null;
      currentUrl = pendingUrl;
      host.invoke("mpv_play", { url: pendingUrl, live: pendingLive });
    }, PLAY_DELAY_MS);
    return Promise.resolve(true);
  }

  function stop() {
    if (playTimer) {
      clearTimeout(playTimer);
      playTimer = null;
    }
    if (stopTimer) clearTimeout(stopTimer);
    stopTimer = setTimeout(function () {
      stopTimer = null;
      mpvActive = false;
      mpvLoaded = false;
      currentUrl = null;
      host.invoke("mpv_stop");
    }, STOP_DELAY_MS);
    return Promise.resolve(true);
  }

  // The unlisten function arrives later than the caller may want to drop the
  // subscription; a drop before that point must still take effect.
  function subscribe(name, handler) {
    var dead = false;
    var unlisten = null;
    function drop(fn) {
      try {
        fn();
      } catch (e) {
        // already gone on the host's side
      }
    }
    if (hasEvents) {
      var pending = host.listen(name, function (e) {
        if (!dead) handler(e ? e.payload : undefined);
      });
      if (pending && typeof pending.then === "function") {
        pending.then(function (fn) {
          if (typeof fn !== "function") return;
          if (dead) drop(fn);
          else unlisten = fn;
        }, noop);
      }
    }
    return function () {
      dead = true;
      if (unlisten) {
        var fn = unlisten;
        unlisten = null;
        drop(fn);
      }
    };
  }

  window.mpvNative = {
    available: __MPV_DISPONIBIL__,
    play: play,
    stop: stop,
    stats: function () {
      return host.invoke("mpv_stats");
    },
    pause: function () {
      return host.invoke("mpv_pause");
    },
    setPaused: function (paused) {
      return host.invoke("mpv_set_pause", { paused: !!paused });
    },
    position: function () {
      return host.invoke("mpv_position");
    },
    seek: function (secs, absolute) {
      return host.invoke("mpv_seek", { secs: secs, absolute: !!absolute });
    },
    osc: function (mode) {
      return host.invoke("mpv_osc", { mode: mode });
    },
    volume: function (v) {
      return host.invoke("mpv_volume", { value: v });
    },
    onEvent: function (callback) {
      eventSubs.push(callback);
      return function () {
        var i = eventSubs.indexOf(callback);
        if (i >= 0) eventSubs.splice(i, 1);
      };
    },
  };

  window.appNative = {
    available: true,
    isControls: IS_CONTROLS,
    controlsShow: function (on) {
      return host.invoke("controls_show", { on: !!on });
    },
    send: function (name, payload) {
      try {
        return host.emit(name, payload);
      } catch (e) {
        return undefined;
      }
    },
    on: subscribe,
    exit: function () {
      return host.invoke("app_exit");
    },
    log: function (m) {
      try {
        return host.invoke("jurnal_pagina", { mesaj: String(m) });
      } catch (e) {
        return undefined;
      }
    },
    setFullscreen: function (on) {
      return host.invoke("set_fullscreen", { on: !!on });
    },
    toggleFullscreen: function () {
      return host.invoke("toggle_fullscreen");
    },
    checkUpdate: function () {
      return host.invoke("update_check");
    },
    setAllowedHost: function (h) {
      return host.invoke("set_allowed_host", { host: h === "" || h == null ? null : h });
    },
    dohInfo: function () {
      return host.invoke("doh_info");
    },
    dohSet: function (id) {
      return host.invoke("doh_set", { id: id });
    },
    installUpdate: function (onProgress) {
      if (typeof onProgress !== "function" || !hasEvents) return host.invoke("update_install");
      // Listen before starting, or the first percentages are lost; stop
      // listening once the install settles, or every later install would
      // report to this call's callback too.
      var unsubscribe = subscribe("update://progress", onProgress);
      var installing;
      try {
        installing = host.invoke("update_install");
      } catch (e) {
        unsubscribe();
        throw e;
      }
      return Promise.resolve(installing).then(
        function (value) {
          unsubscribe();
          return value;
        },
        function (err) {
          unsubscribe();
          throw err;
        }
      );
    },
  };

  if (!IS_CONTROLS) {
    // Names the webview engine in the host log, which the choice of playback
    // engine depends on; as the first line of a run it also starts the log clock.
    try {
      var logged = host.invoke("jurnal_pagina", { mesaj: "pornire: " + navigator.userAgent });
      if (logged && typeof logged.then === "function") logged.then(noop, noop);
    } catch (e) {
      // the log is diagnostic only
    }
  }
})();
