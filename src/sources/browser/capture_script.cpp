/*
 * Builds the JavaScript that takes over a page's Web Audio and media elements and posts what they
 * play as text. Patched connect calls and routed elements feed one gain node, the mix, in a 48 kHz
 * context created at the first need. An audio worklet, or a script processor where the worklet is
 * absent or fails to load, cuts the mix into blocks of 2,048 floats, which deliver encodes and
 * posts. The C++ part joins the two script texts and puts the tag in, so the result is one
 * self-contained source.
 */
#include "sources/browser/capture_script.h"

namespace brv::browser {

namespace {

// The worklet that collects 128-frame quanta into 2,048 interleaved floats
// and hands each full buffer, with whether it held any sound, to the page.
constexpr const char* kWorklet = R"JS(
class BrvCapture extends AudioWorkletProcessor {
  constructor() { super(); this.b = new Float32Array(2048); this.n = 0; this.loud = false; }
  process(inputs) {
    const input = inputs[0] || [];
    const l = input[0], r = input[1] || input[0];
    const frames = l ? l.length : 128;
    for (let k = 0; k < frames; k++) {
      const a = l ? l[k] : 0, c = r ? r[k] : 0;
      if (a !== 0 || c !== 0) this.loud = true;
      this.b[this.n++] = a;
      this.b[this.n++] = c;
      if (this.n === 2048) {
        this.port.postMessage({s: this.b, loud: this.loud}, [this.b.buffer]);
        this.b = new Float32Array(2048); this.n = 0; this.loud = false;
      }
    }
    return true;
  }
}
registerProcessor('brv-capture', BrvCapture);
)JS";

// The native methods are saved before the prototypes are patched, and the capture graph is wired
// with the saved ones, so its own connections do not run through the hooks. An element can be
// given a media element source just once, so route records it in routed or skipped and leaves it
// alone on later plays, unless its stream object was exchanged. Tapping a stream bypasses the
// element's volume, hence the gain that follows it: 0.5 at volume 0.5, 0 when muted or paused.
// Silent blocks are still posted for 1,000 ms after the last sound, then held back until sound
// returns.
constexpr const char* kScript = R"JS(
(function () {
  'use strict';
  var TAG = '%1';
  if (window.__brvAudio || typeof AudioContext === 'undefined' ||
      typeof AudioNode === 'undefined' || typeof HTMLMediaElement === 'undefined') return;
  Object.defineProperty(window, '__brvAudio', {value: true, writable: false});

  var post = console.debug.bind(console);
  var saved = {
    connect: AudioNode.prototype.connect,
    disconnect: AudioNode.prototype.disconnect,
    createMediaElementSource: AudioContext.prototype.createMediaElementSource,
    play: HTMLMediaElement.prototype.play
  };
  var id = Math.random().toString(36).slice(2, 10);
  var lastLoud = -1e15;

  function deliver(samples, loud) {
    var now = performance.now();
    if (loud) lastLoud = now;
    else if (now - lastLoud > 1000) return;
    var bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
    var parts = [];
    for (var i = 0; i < bytes.length; i += 4096)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 4096)));
    post(TAG + id + ':' + btoa(parts.join('')));
  }

  var ctx = null, mix = null;
  function useScriptProcessor() {
    var node = ctx.createScriptProcessor(1024, 2, 2);
    node.onaudioprocess = function (e) {
      var input = e.inputBuffer;
      var l = input.getChannelData(0);
      var r = input.numberOfChannels > 1 ? input.getChannelData(1) : l;
      var out = new Float32Array(2048), loud = false;
      for (var k = 0; k < 1024; k++) {
        out[2 * k] = l[k]; out[2 * k + 1] = r[k];
        if (l[k] !== 0 || r[k] !== 0) loud = true;
      }
      deliver(out, loud);
    };
    saved.connect.call(mix, node);
    saved.connect.call(node, ctx.destination);
  }
  function capture() {
    if (ctx) return ctx;
    ctx = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
    mix = ctx.createGain();
    if (!ctx.audioWorklet) { useScriptProcessor(); return ctx; }
    var url = URL.createObjectURL(new Blob([WORKLET], {type: 'application/javascript'}));
    ctx.audioWorklet.addModule(url).then(function () {
      var node = new AudioWorkletNode(ctx, 'brv-capture', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2,
        channelCountMode: 'explicit', channelInterpretation: 'speakers'});
      node.port.onmessage = function (e) { deliver(e.data.s, e.data.loud); };
      saved.connect.call(mix, node);
      saved.connect.call(node, ctx.destination);
    }).catch(function () { useScriptProcessor(); });
    return ctx;
  }
  function wake() {
    if (ctx && ctx.state !== 'running') ctx.resume().catch(function () {});
  }

  // A page context's way into the capture: its stream enters the capture
  // context and feeds the mix.
  var bridges = new WeakMap();
  function bridgeOf(pageContext) {
    var bridge = bridges.get(pageContext);
    if (!bridge) {
      var c = capture();
      bridge = pageContext.createMediaStreamDestination();
      saved.connect.call(c.createMediaStreamSource(bridge.stream), mix);
      bridges.set(pageContext, bridge);
    }
    return bridge;
  }
  function pageDestination(node) {
    return node instanceof AudioDestinationNode && node.context !== ctx &&
        node.context instanceof AudioContext;
  }
  AudioNode.prototype.connect = function (target) {
    if (!pageDestination(target)) return saved.connect.apply(this, arguments);
    var args = Array.prototype.slice.call(arguments);
    args[0] = bridgeOf(target.context);
    saved.connect.apply(this, args);
    wake();
    return target;
  };
  AudioNode.prototype.disconnect = function (target) {
    if (pageDestination(target) && bridges.has(target.context)) {
      var args = Array.prototype.slice.call(arguments);
      args[0] = bridges.get(target.context);
      return saved.disconnect.apply(this, args);
    }
    return saved.disconnect.apply(this, arguments);
  };

  var routed = new WeakMap();  // element -> {node, stream}
  var skipped = new WeakSet();
  function sourceUrl(el) { return el.currentSrc || el.getAttribute('src') || ''; }
  function capturable(el) {
    var src = sourceUrl(el);
    if (el.srcObject || el.hasAttribute('crossorigin') || !src) return true;
    try {
      var url = new URL(src, document.baseURI);
      return url.protocol === 'blob:' || url.protocol === 'data:' || url.origin === location.origin;
    } catch (e) {
      return false;
    }
  }
  function tapStream(c, el, stream) {
    var gain = c.createGain();
    var level = function () { gain.gain.value = (el.muted || el.paused) ? 0 : el.volume; };
    ['volumechange', 'play', 'pause', 'playing', 'ended'].forEach(function (type) {
      el.addEventListener(type, level);
    });
    level();
    var source = null;
    var attach = function () {
      if (!stream.getAudioTracks().length) return;
      if (source) saved.disconnect.call(source);
      source = c.createMediaStreamSource(stream);
      saved.connect.call(source, gain);
    };
    stream.addEventListener('addtrack', attach);
    attach();
    saved.connect.call(gain, mix);
    return gain;
  }
  function route(el) {
    var entry = routed.get(el);
    if (entry && entry.stream && entry.stream !== el.srcObject) {
      try { saved.disconnect.call(entry.node); } catch (e) {}
      routed.delete(el);
      entry = null;
    }
    if (entry || skipped.has(el)) return;
    if (!capturable(el)) {
      skipped.add(el);
      post(TAG + '!' + sourceUrl(el));
      return;
    }
    try {
      var c = capture();
      if (el.srcObject instanceof MediaStream) {
        routed.set(el, {node: tapStream(c, el, el.srcObject), stream: el.srcObject});
      } else {
        var node = saved.createMediaElementSource.call(c, el);
        saved.connect.call(node, mix);
        routed.set(el, {node: node, stream: null});
      }
    } catch (e) {
      skipped.add(el);
    }
    wake();
  }

  // The page's own element sources (visualisers) get the captured signal
  // as a stream, which reaches the mix again through their destination.
  AudioContext.prototype.createMediaElementSource = function (el) {
    var entry = routed.get(el);
    if (this === ctx || (entry && entry.stream))
      return saved.createMediaElementSource.call(this, el);
    if (!entry) {
      skipped.add(el);
      return saved.createMediaElementSource.call(this, el);
    }
    saved.disconnect.call(entry.node, mix);
    var out = ctx.createMediaStreamDestination();
    saved.connect.call(entry.node, out);
    return this.createMediaStreamSource(out.stream);
  };
  HTMLMediaElement.prototype.play = function () {
    try { route(this); } catch (e) {}
    return saved.play.apply(this, arguments);
  };
  window.addEventListener('play', function (e) {
    if (e.target instanceof HTMLMediaElement) route(e.target);
  }, true);
  window.addEventListener('loadstart', function (e) {
    var entry = e.target instanceof HTMLMediaElement && routed.get(e.target);
    if (entry && entry.stream) route(e.target);
  }, true);
})();
)JS";

}  // namespace

// Two kinds of message come out of the script, and PageAudioMixer::handle relies on their form
// once the tag is cut off. With the tag "T:" a chunk reads "T:k3f9x:" followed by Base64, and an
// element that cannot be captured reads "T:!" followed by its URL. The id is drawn once per run of
// the script and holds just letters and digits, so the first colon after the tag ends it. Running
// the script again in the same window does nothing, because the first run leaves __brvAudio there.
QString captureScript(const QString& tag) {
  // Backslashes have to be doubled first. The two later steps add backslashes of their own, and
  // doubling those would turn an escaped quote into an escaped backslash and a bare quote, which
  // ends the JavaScript string early. Line breaks are escaped because a quoted JavaScript string
  // may not span lines.
  QString worklet = QString::fromUtf8(kWorklet);
  // The worklet's code goes into the script as a JavaScript string.
  worklet.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('\''), QLatin1String("\\'"))
      .replace(QLatin1Char('\n'), QLatin1String("\\n"));
  QString script = QString::fromUtf8(kScript);
  // The search is case-sensitive, so it finds the bare word in the Blob call and leaves
  // audioWorklet and AudioWorkletNode as they are. The quotes added here make the escaped code a
  // string literal, which the page turns into a blob URL for addModule.
  script.replace(QLatin1String("WORKLET"), QLatin1Char('\'') + worklet + QLatin1Char('\''));
  // The tag goes in last and unescaped, so it must hold no single quote, backslash or line break,
  // or the script would no longer parse. The pattern includes the quotes around the placeholder,
  // which is why they are put back with the tag.
  return script.replace(QLatin1String("'%1'"), QLatin1Char('\'') + tag + QLatin1Char('\''));
}

}  // namespace brv::browser
