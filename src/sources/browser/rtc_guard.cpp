/*
 * Supplies a script that makes a page's WebRTC connections use relays reached over TCP or TLS and
 * no direct path. It replaces RTCPeerConnection with a wrapper that rewrites the configuration
 * before the native constructor sees it, and does the same for setConfiguration, so a later change
 * of servers passes the same filter. The guard function applies this to one window, then hooks the
 * ways that window gains frames and calls itself for each frame found. The replacements are
 * defined as non-writable and non-configurable, so page script cannot put the native ones back by
 * assignment.
 */
#include "sources/browser/rtc_guard.h"

namespace brv::browser {

// Of the URLs "stun:a", "turn:b", "turn:b?transport=tcp" and "turns:c" the last two are kept; a
// server left without URLs is dropped. The relay policy is set even when no server remains, so
// such a connection finds no candidates instead of falling back to a direct one. The configuration
// is copied first, leaving the page's own object unchanged. The __brvRelayOnly mark on the wrapper
// makes repeated guard calls on a window return at once, which the frame hooks depend on. The
// wrapper shares the native prototype, so instanceof still holds. A frame of another origin throws
// when its constructor is read, and is skipped.
QString relayOnlyRtcScript() {
  // A frame's window reached before the engine ran this script in it (a
  // new frame's empty document, read at once through contentWindow or
  // frames[n]) gets the same guard from its parent: through the frame
  // elements' window and document getters, and after every insertion into
  // a document (the parser's too), for every frame the window then holds.
  return QStringLiteral(R"JS((function () {
  var fixed = function (object, name, value) {
    Object.defineProperty(object, name, {value: value, writable: false, configurable: false, enumerable: false});
  };
  var tcpRelay = function (url) {
    url = String(url);
    return /^turns:/i.test(url) || (/^turn:/i.test(url) && /[?&]transport=tcp(&|$)/i.test(url));
  };
  var judged = function (config) {
    var out = Object.assign({}, config || {});
    var servers = [];
    [].concat(out.iceServers || []).forEach(function (server) {
      if (!server) return;
      var urls = [].concat(server.urls || server.url || []).filter(tcpRelay);
      if (urls.length) servers.push(Object.assign({}, server, {urls: urls}));
    });
    out.iceServers = servers;
    out.iceTransportPolicy = 'relay';
    return out;
  };
  var guard = function (win) {
    var Native;
    try { Native = win.RTCPeerConnection; } catch (e) { return; }
    if (!Native || Native.__brvRelayOnly) return;
    var Guarded = function RTCPeerConnection(config) {
      if (!new.target) throw new TypeError("Failed to construct 'RTCPeerConnection': Please use the 'new' operator");
      var rest = Array.prototype.slice.call(arguments, 1);
      return Reflect.construct(Native, [judged(config)].concat(rest), new.target);
    };
    var proto = Native.prototype;
    var setConfiguration = proto.setConfiguration;
    fixed(proto, 'setConfiguration', function (config) { return setConfiguration.call(this, judged(config)); });
    fixed(proto, 'constructor', Guarded);
    fixed(Guarded, 'prototype', proto);
    fixed(Guarded, '__brvRelayOnly', true);
    Object.setPrototypeOf(Guarded, Object.getPrototypeOf(Native));
    if (Native.generateCertificate) fixed(Guarded, 'generateCertificate', Native.generateCertificate);
    fixed(win, 'RTCPeerConnection', Guarded);
    fixed(win, 'webkitRTCPeerConnection', Guarded);
    var frames = function () {
      for (var i = 0; i < win.length; ++i) guard(win[i]);
    };
    ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'].forEach(function (name) {
      var type = win[name];
      if (!type) return;
      ['contentWindow', 'contentDocument'].forEach(function (property) {
        var d = Object.getOwnPropertyDescriptor(type.prototype, property);
        if (!d || !d.get) return;
        Object.defineProperty(type.prototype, property, {configurable: false, enumerable: d.enumerable, get: function () {
          var v = d.get.call(this);
          if (v) guard(property === 'contentWindow' ? v : v.defaultView);
          return v;
        }});
      });
    });
    var after = function (type, names) {
      if (!type) return;
      names.forEach(function (name) {
        var d = Object.getOwnPropertyDescriptor(type.prototype, name);
        if (!d) return;
        if (d.set) {
          Object.defineProperty(type.prototype, name, {configurable: false, enumerable: d.enumerable, get: d.get,
            set: function (v) { d.set.call(this, v); frames(); }});
        } else if (typeof d.value === 'function') {
          var f = d.value;
          fixed(type.prototype, name, function () { var r = f.apply(this, arguments); frames(); return r; });
        }
      });
    };
    after(win.Node, ['appendChild', 'insertBefore', 'replaceChild']);
    after(win.Element, ['append', 'prepend', 'before', 'after', 'replaceWith', 'replaceChildren',
                        'insertAdjacentElement', 'insertAdjacentHTML', 'innerHTML', 'outerHTML']);
    after(win.CharacterData, ['before', 'after', 'replaceWith']);
    after(win.DocumentFragment, ['append', 'prepend', 'replaceChildren']);
    after(win.Document, ['append', 'prepend', 'replaceChildren', 'write', 'writeln']);
    after(win.Range, ['insertNode', 'surroundContents']);
    // A frame the parser made is guarded before the next script of the page
    // runs: the parser lets observers run first.
    try {
      new win.MutationObserver(frames).observe(win.document, {childList: true, subtree: true});
    } catch (e) {}
    frames();
  };
  guard(window);
})();)JS");
}

}  // namespace brv::browser
