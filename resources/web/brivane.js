// Shared helpers of the web controller pages. Every text that comes from
// the production is set with textContent, never as HTML.
"use strict";

const brivane = {
  // Runs a named function; `params` holds Input, Value, ... by name.
  async call(fn, params = {}) {
    const query = new URLSearchParams({ Function: fn, ...params });
    const reply = await fetch("/api?" + query.toString(), { method: "POST", cache: "no-store" });
    const text = await reply.text();
    brivane.status(reply.ok ? fn + ": " + text : fn + " failed: " + text);
    return reply.ok;
  },

  async json(path) {
    const reply = await fetch(path, { cache: "no-store" });
    if (!reply.ok) throw new Error(path + ": " + reply.status);
    return reply.json();
  },

  async text(path) {
    const reply = await fetch(path, { cache: "no-store" });
    if (!reply.ok) throw new Error(path + ": " + reply.status);
    return reply.text();
  },

  status(text) {
    const line = document.getElementById("status");
    if (line) line.textContent = text;
  },

  // An element with a class and a text.
  el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  },

  // Calls `fn` now and every `ms` milliseconds; failures show in the status.
  poll(fn, ms) {
    const run = () => fn().catch((e) => brivane.status(String(e.message || e)));
    run();
    return setInterval(run, ms);
  },
};
