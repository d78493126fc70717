// The guest side of a Brivane call: camera and microphone to the host, the
// host's return picture and sound back, and the control channel's chat and
// notices. Plain script, nothing loaded from elsewhere.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const state = { pc: null, channel: null, id: "", password: "", stream: null, left: false };

  // The password travels in the link's fragment ("#pw="), which the browser
  // never sends to a server; "?pw=" works too.
  function passwordFromLink() {
    const fragment = new URLSearchParams(location.hash.replace(/^#/, ""));
    const query = new URLSearchParams(location.search);
    return fragment.get("pw") || query.get("pw") || "";
  }

  function setStatus(text) { $("status").textContent = text; }

  // Every remote text is shown as text, never as markup.
  function addChat(from, text, system) {
    const li = document.createElement("li");
    if (system) li.className = "system";
    if (from) {
      const who = document.createElement("span");
      who.className = "from";
      who.textContent = from;
      li.appendChild(who);
    }
    const what = document.createElement("span");
    what.className = "text";
    what.textContent = text;
    li.appendChild(what);
    $("chatLines").appendChild(li);
    $("chatLines").scrollTop = $("chatLines").scrollHeight;
  }

  // H.264 with packetization-mode=1 first, then the other H.264 formats.
  function preferH264(transceiver) {
    if (!window.RTCRtpSender || !RTCRtpSender.getCapabilities || !transceiver.setCodecPreferences) return;
    const codecs = RTCRtpSender.getCapabilities("video").codecs;
    const rank = (c) => {
      if (!/h264/i.test(c.mimeType)) return 2;
      return /packetization-mode=1/.test(c.sdpFmtpLine || "") ? 0 : 1;
    };
    // A stable sort: the browser's order stays within each rank.
    const sorted = codecs.slice().sort((a, b) => rank(a) - rank(b));
    try { transceiver.setCodecPreferences(sorted); } catch (e) { /* the default order stays */ }
  }

  async function applySettings(video) {
    if (!video || !state.stream) return;
    const track = state.stream.getVideoTracks()[0];
    if (track && video.width > 0 && video.height > 0) {
      try {
        await track.applyConstraints({ width: { ideal: video.width }, height: { ideal: video.height },
                                       frameRate: { ideal: video.fps || 30 } });
      } catch (e) { /* the camera keeps its format */ }
    }
    const sender = state.pc && state.pc.getSenders().find((s) => s.track && s.track.kind === "video");
    if (sender) {
      const params = sender.getParameters();
      if (!params.encodings || !params.encodings.length) params.encodings = [{}];
      if (video.maxKbps > 0) params.encodings[0].maxBitrate = video.maxKbps * 1000;
      else delete params.encodings[0].maxBitrate;
      try { await sender.setParameters(params); } catch (e) { /* not every browser allows it */ }
    }
  }

  function onControl(event) {
    if (typeof event.data !== "string") return;
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    if (!message || typeof message.type !== "string") return;
    switch (message.type) {
      case "settings": applySettings(message.video); break;
      case "chat": addChat(String(message.from || ""), String(message.text || ""), false); break;
      case "bye": end("The host ended the call", false); break;
      case "away": end("The host went away for a moment — rejoin to continue", false); break;
      case "reconnect": reconnect(); break;
    }
  }

  function sendControl(object) {
    if (state.channel && state.channel.readyState === "open") state.channel.send(JSON.stringify(object));
  }

  function waitForCandidates(pc) {
    if (pc.iceGatheringState === "complete") return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => { if (pc.iceGatheringState === "complete") resolve(); };
      pc.addEventListener("icegatheringstatechange", done);
      setTimeout(resolve, 2000);
    });
  }

  async function join() {
    state.left = false;
    state.password = $("password").value;
    $("joinButton").disabled = true;
    setStatus("Starting camera and microphone…");
    try {
      if (!state.stream)
        state.stream = await navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720 }, audio: true });
      $("selfVideo").srcObject = state.stream;
      const pc = new RTCPeerConnection();
      state.pc = pc;
      const returned = new MediaStream();
      $("returnVideo").srcObject = returned;
      pc.ontrack = (e) => { returned.addTrack(e.track); };
      for (const track of state.stream.getTracks()) {
        const t = pc.addTransceiver(track, { direction: "sendrecv", streams: [state.stream] });
        if (track.kind === "video") preferH264(t);
      }
      state.channel = pc.createDataChannel("brvp");
      state.channel.onmessage = onControl;
      pc.onconnectionstatechange = () => {
        if (pc.connectionState === "connected") setStatus("Connected");
        else if (pc.connectionState === "failed") end("The connection failed", false);
      };
      await pc.setLocalDescription(await pc.createOffer());
      await waitForCandidates(pc);
      setStatus("Joining…");
      const response = await fetch("/call/join", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: $("name").value, password: state.password, sdp: pc.localDescription.sdp }),
      });
      const answer = await response.json().catch(() => ({ ok: false, error: "Bad answer" }));
      if (!response.ok || !answer.ok) throw new Error(answer.error || ("Refused (" + response.status + ")"));
      state.id = String(answer.id);
      await pc.setRemoteDescription({ type: "answer", sdp: answer.sdp });
      if (answer.settings) applySettings(answer.settings.video);
      setStatus("Connecting to " + String(answer.host || "the host") + "…");
      $("hangupButton").disabled = false;
    } catch (e) {
      end(String(e && e.message ? e.message : e), true);
    }
  }

  function closePeer() {
    if (state.pc) { try { state.pc.close(); } catch (e) { /* closed already */ } }
    state.pc = null;
    state.channel = null;
  }

  function end(text, notify) {
    if (notify && state.id) {
      const body = JSON.stringify({ id: state.id, password: state.password });
      if (navigator.sendBeacon) navigator.sendBeacon("/call/hangup", new Blob([body], { type: "application/json" }));
      else fetch("/call/hangup", { method: "POST", body, keepalive: true });
    }
    state.id = "";
    closePeer();
    setStatus(text);
    $("joinButton").disabled = false;
    $("hangupButton").disabled = true;
  }

  function reconnect() {
    closePeer();
    join();
  }

  $("password").value = passwordFromLink();
  $("joinButton").addEventListener("click", join);
  $("hangupButton").addEventListener("click", () => { state.left = true; end("You left the call", true); });
  $("chatForm").addEventListener("submit", (e) => {
    e.preventDefault();
    const text = $("chatText").value.trim();
    if (!text) return;
    sendControl({ from: $("name").value || "Guest", text, type: "chat" });
    addChat($("name").value || "Guest", text, false);
    $("chatText").value = "";
  });
  window.addEventListener("pagehide", () => { if (state.id) end("", true); });
  // For scripted checks: the page's receive figures.
  window.brvCallStats = async () => (state.pc ? Array.from((await state.pc.getStats()).values()) : []);
})();
