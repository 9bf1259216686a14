// The page side of the shell's bridge, added to the top frame of every page at
// document start. It defines one global, `window.__TICKWELL__` (its presence is
// the flag that the pages run inside the shell):
//
//   invoke(cmd, args = {}, options) -> Promise
//       Calls a command. Resolves with the JSON reply; rejects with the error text
//       (a plain string), e.g. "Command plugin:window|set_title not allowed by ACL".
//   listen(event, handler) -> Promise<id>
//       Subscribes to a shell event; handler receives { event, id, payload }.
//   unlisten(event, id) -> Promise<void>
//   new Channel()
//       Pass it as an argument value; each message the native side sends to it
//       reaches channel.onmessage(message), in order.
//
// The argument object crosses as one JSON text, so a large workspace costs one
// stringify here and one parse on the native side.
(() => {
  "use strict";
  if (window.__TICKWELL__) return;
  const port = window.webkit.messageHandlers.tickwell;
  const listeners = new Map(); // listener id -> { event, handler }
  const channels = new Map(); // channel id -> Channel
  let nextChannelId = 1;

  function invoke(cmd, args = {}, options) {
    void options;
    let body;
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return port.postMessage(String(cmd) + "\n" + body).then(
      (text) => JSON.parse(text),
      (error) => {
        throw error && typeof error.message === "string" ? error.message : String(error);
      },
    );
  }

  class Channel {
    constructor() {
      this.id = nextChannelId++;
      this.onmessage = () => {};
      channels.set(this.id, this);
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  async function listen(event, handler) {
    const id = await invoke("plugin:event|listen", { event, target: { kind: "Any" } });
    listeners.set(id, { event, handler });
    return id;
  }

  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke("plugin:event|unlisten", { event, eventId: id });
  }

  // Called by the native side.
  function emit(event, payload) {
    for (const [id, listener] of listeners) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function channelMessage(id, message) {
    const channel = channels.get(id);
    if (channel) channel.onmessage(message);
  }

  Object.defineProperty(window, "__TICKWELL__", {
    value: Object.freeze({ invoke, listen, unlisten, Channel, __emit: emit, __channel: channelMessage }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
