// The page side of the shell's bridge, added to the top frame of every page at
// document start. It defines one global, `window.__TICKWELL__` (its presence is
// the flag that the pages run inside the shell):
//
//   invoke(cmd, args = {}, options) -> Promise
//       Calls a command. Resolves with the JSON reply; rejects with the error text
//       (a plain string), e.g. "Command plugin:window|set_title not allowed by ACL".
//       With options.argumentJson, the argument object's JSON as a string, as
//       its UTF-8 bytes (a Uint8Array), or as those bytes in pieces (an array of
//       Uint8Array, joined in order), that is sent instead of
//       JSON.stringify(args): a caller that keeps the text of an unchanged large
//       argument need not rebuild it. The bytes must not change until the call
//       has settled.
//   listen(event, handler) -> Promise<id>
//       Subscribes to a shell event; handler receives { event, id, payload }.
//   unlisten(event, id) -> Promise<void>
//   new Channel()
//       Pass it as an argument value; each message the native side sends to it
//       reaches channel.onmessage(message), in order.
//
// The argument object crosses as one JSON text, so a large workspace costs one
// stringify here and one parse on the native side. Two transports carry it:
//   - a text up to LARGE code units goes as "<encoded cmd>\n<tag>\n<json>\n<key>"
//     through the script message handler "tickwell" (cheapest for small calls);
//     JSON text holds no raw line break, so the key is what follows the last one.
//     Its answer is text that comes as the message's rejection, its first
//     character saying what follows (see answerText);
//   - a longer one is POSTed to tickwell://localhost/__bridge/invoke with the
//     command, percent-encoded, in the X-Tickwell-Command header, the tag in
//     X-Tickwell-Order and the key in X-Tickwell-Key: posting a multi-megabyte
//     16-bit string as a message blocks this thread far longer than handing it
//     to fetch. The answer is 200 with the JSON reply, or a 4xx whose body is
//     the error text. The body is always bytes: the native side cannot read a
//     Blob, and reads the body of no POST without the key.
// Both give the same promise. Calls reach the native side in the order issued:
// each is tagged "<page> <n>" (this page load's random word, then 1, 2, ...),
// and the native side runs a call only once every earlier one has arrived. A
// large call is first announced by a message tagged "<page> <n> post", and its
// POST starts a task later (and waits up to HEAD_START ms for the answers of the
// small calls made right after it), so those go ahead of its body; the native
// side then lets them run before the body has arrived when their order does not
// matter (a save does not hold up the hotkey commands; see README.md), and
// holds them otherwise. A POST that did not reach the native
// side is reported with the tag "<page> <n> skip", so the calls after it do not
// wait for it.
// An argument longer than PIECE bytes goes as several POSTs of one call, one
// after another, each in a task of its own and carrying its place in the whole
// ("X-Tickwell-Piece: <offset> <total>"): handing fetch tens of megabytes at
// once holds this thread for hundreds of milliseconds. The native side joins
// them and answers each piece but the last with null; the last one's answer is
// the call's. A piece that fails fails the call, and no more pieces are sent.
(() => {
  "use strict";
  if (window.__TICKWELL__) return;
  const port = window.webkit.messageHandlers.tickwell;
  // Every frame can reach the message handler; only this script, in the top
  // frame, knows the key that the native side gave this window. It goes last
  // on every message, and a message without it is refused.
  const KEY = "@TICKWELL_BRIDGE_KEY@";
  /** @type {Map<number, { event: string, handler: (event: BridgeEvent) => void }>} */
  const listeners = new Map();
  /** @type {Map<number, Channel>} */
  const channels = new Map();
  let nextChannelId = 1;
  const LARGE = 64 * 1024;
  const INVOKE_URL = "tickwell://localhost/__bridge/invoke";
  const PAGE = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
  let lastCall = 0;
  // Small calls made right behind a large one are answered before its body takes
  // the channel to the native side (their answers would wait behind it): its POST
  // waits for their answers, at most HEAD_START ms.
  const HEAD_START = 15;
  const PIECE = 4 << 20;
  /** @type {Uint8Array<ArrayBuffer>[]} for joining pieces: a fresh buffer of megabytes costs more than filling it */
  const spareBuffers = [];
  /** @type {Promise<unknown>[] | null} answers of the small calls made while a POST waits to start */
  let behind = null;

  // The native side answers every message with text, given as the message's
  // rejection (a value it gave would be one WebKit makes in a script context of
  // its own, which it drops after a while): "=" and a JSON text (or a piece of
  // one), "!" and an error text, "#" and a long reply's header (replyValue). A
  // rejection in any other form is WebKit's own failure.
  /** @param {any} error */
  const answerText = (error) => (error && typeof error.message === "string" ? error.message : String(error));
  /** @type {(error: unknown) => never} */
  const bareText = (error) => {
    throw answerText(error);
  };
  /** @type {() => never} */
  const unanswered = () => {
    throw "The call was dropped without an answer";
  };

  // Both transports carry the name percent-encoded, so the native side reads it
  // the same way whatever bytes it holds.
  /**
   * @param {string} name
   * @param {string} tag
   * @param {string} body
   * @returns {Promise<unknown>}
   */
  function viaMessage(name, tag, body) {
    const answer = port.postMessage(name + "\n" + tag + "\n" + body + "\n" + KEY);
    if (behind) behind.push(answer);
    return answer.then(unanswered, (error) => replyValue(answerText(error))).catch(bareText);
  }

  // The JSON text of an answer "=..."; an error is thrown as its bare text.
  /** @param {string} text */
  function resultText(text) {
    if (text[0] === "=") return text.slice(1);
    throw text[0] === "!" ? text.slice(1) : text;
  }

  // A reply is its JSON text, or, when long, "#<id> <count>" or "#<id> <count> 1":
  // the text comes in `count` pieces, all asked for at once, so each crosses
  // while the next is made. With 1, each piece is a JSON text of its own,
  // read as it arrives, and the values are joined (joinValues).
  /**
   * @param {string} text
   * @returns {unknown}
   */
  function replyValue(text) {
    if (text[0] !== "#") return parseText(resultText(text));
    const [id, count, separate] = text.slice(1).split(" ");
    /** @type {Promise<unknown>[]} */
    const pieces = [];
    for (let n = 0; n < Number(count); n++) {
      const piece = port.postMessage("\npiece\n" + id + " " + n + "\n" + KEY).then(unanswered, (error) => resultText(answerText(error)));
      pieces.push(separate ? piece.then((part) => JSON.parse(part)) : piece);
    }
    return Promise.all(pieces).then((parts) => (separate ? joinValues(/** @type {Record<string, unknown>[]} */ (parts)) : JSON.parse(parts.join(""))));
  }

  // A reply text may be several JSON texts, each followed by a NUL but the last
  // (a JSON text holds no raw NUL): their values are joined.
  /**
   * @param {string} text
   * @returns {unknown}
   */
  function parseText(text) {
    return text.includes("\0") ? joinValues(text.split("\0").map((part) => JSON.parse(part))) : JSON.parse(text);
  }

  // The values of a reply's separate pieces: objects, the first one's members
  // first; a list that goes on in a later piece gets that piece's items appended.
  /** @param {Record<string, unknown>[]} values */
  function joinValues(values) {
    const whole = values[0];
    for (let i = 1; i < values.length; i++) {
      for (const [key, value] of Object.entries(values[i])) {
        const before = Object.prototype.hasOwnProperty.call(whole, key) ? whole[key] : undefined;
        if (Array.isArray(before) && Array.isArray(value)) {
          for (const item of value) before.push(item);
        } else {
          Object.defineProperty(whole, key, { value, enumerable: true, writable: true, configurable: true });
        }
      }
    }
    return whole;
  }

  // For a POST that the native side did not take in: it failed, or was refused (404).
  /** @param {string} tag */
  function skip(tag) {
    port.postMessage("\n" + tag + " skip\n\n" + KEY).catch(() => {});
  }

  // The next `size` bytes of `parts` from `at` ({ part, offset }, moved on), a view
  // into the one part when they lie in it, else copied into `buffer`.
  /**
   * @param {Uint8Array<ArrayBuffer>[]} parts
   * @param {{ part: number, offset: number }} at
   * @param {number} size
   * @param {Uint8Array<ArrayBuffer> | null} buffer there whenever parts has more than one
   */
  function nextBytes(parts, at, size, buffer) {
    const part = parts[at.part];
    if (part.length - at.offset >= size) {
      const bytes = part.subarray(at.offset, at.offset + size);
      at.offset += size;
      if (at.offset === part.length) (at.part += 1), (at.offset = 0);
      return bytes;
    }
    const into = /** @type {Uint8Array<ArrayBuffer>} */ (buffer);
    let filled = 0;
    while (filled < size) {
      const from = parts[at.part];
      const n = Math.min(from.length - at.offset, size - filled);
      into.set(from.subarray(at.offset, at.offset + n), filled);
      filled += n;
      at.offset += n;
      if (at.offset === from.length) (at.part += 1), (at.offset = 0);
    }
    return into.subarray(0, size);
  }

  /**
   * @param {string} name
   * @param {string} tag
   * @param {Uint8Array<ArrayBuffer>[]} parts
   * @param {number} length
   * @returns {Promise<unknown>}
   */
  async function viaFetch(name, tag, parts, length) {
    port.postMessage(name + "\n" + tag + " post\n\n" + KEY).catch(() => {});
    const smalls = (behind ??= []);
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (behind === smalls) behind = null;
    if (smalls.length > 0) {
      await Promise.race([Promise.allSettled(smalls), new Promise((resolve) => setTimeout(resolve, HEAD_START))]);
    }
    /** @type {Record<string, string>} */
    const headers = {
      "Content-Type": "application/json",
      "X-Tickwell-Command": name,
      "X-Tickwell-Order": tag,
      "X-Tickwell-Key": KEY,
    };
    const buffer = parts.length > 1 ? spareBuffers.pop() ?? new Uint8Array(PIECE) : null;
    const at = { part: 0, offset: 0 };
    try {
      for (let sent = 0; ; ) {
        const size = Math.min(PIECE, length - sent);
        if (size < length) headers["X-Tickwell-Piece"] = sent + " " + length;
        const body = nextBytes(parts, at, size, buffer);
        sent += size;
        let response;
        try {
          response = await fetch(INVOKE_URL, {
            method: "POST",
            body,
            headers,
            cache: "no-store",
            // The native side wants our page as the Referer, whatever the document's policy.
            referrerPolicy: "same-origin",
          });
        } catch (error) {
          skip(tag);
          bareText(error);
        }
        if (response.status === 404) skip(tag);
        const text = await response.text();
        if (!response.ok) throw text || `The call failed (${response.status})`;
        if (sent === length) return parseText(text);
      }
    } finally {
      // Every body handed to fetch has been answered (or failed): the buffer is free.
      if (buffer && spareBuffers.length < 2) spareBuffers.push(buffer);
    }
  }

  /** @type {TickwellBridge["invoke"]} */
  function invoke(cmd, args = {}, options) {
    /** @type {ArgumentJson | undefined} */
    let body;
    /** @type {string} */
    let name;
    const given = options ? options.argumentJson : undefined;
    try {
      const usable = typeof given === "string" || given instanceof Uint8Array || Array.isArray(given);
      body = usable ? given : JSON.stringify(args === undefined ? {} : args);
      name = encodeURIComponent(String(cmd));
    } catch (error) {
      return Promise.reject(String(error));
    }
    const tag = PAGE + " " + ++lastCall;
    if (body === undefined) return viaMessage(name, tag, "");
    if (typeof body === "string" && body.length <= LARGE) return viaMessage(name, tag, body);
    // Encoded here, within the caller's task, so the later task that starts the POST is short.
    const parts = typeof body === "string" ? [new TextEncoder().encode(body)] : Array.isArray(body) ? body : [body];
    let length = 0;
    for (const part of parts) length += part.length;
    if (length > LARGE) return viaFetch(name, tag, parts, length);
    let joined = parts[0];
    if (parts.length > 1) {
      joined = new Uint8Array(length);
      let offset = 0;
      for (const part of parts) joined.set(part, (offset += part.length) - part.length);
    }
    return viaMessage(name, tag, new TextDecoder().decode(joined));
  }

  /** @implements {BridgeChannel} */
  class Channel {
    constructor() {
      this.id = nextChannelId++;
      /** @type {(message: unknown) => void} */
      this.onmessage = () => {};
      channels.set(this.id, this);
    }
    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  /** @type {TickwellBridge["listen"]} */
  async function listen(event, handler) {
    const id = /** @type {number} */ (await invoke("plugin:event|listen", { event, target: { kind: "Any" } }));
    listeners.set(id, { event, handler });
    return id;
  }

  /** @type {TickwellBridge["unlisten"]} */
  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke("plugin:event|unlisten", { event, eventId: id });
  }

  // Called by the native side.
  /** @type {TickwellBridge["__emit"]} */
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

  /** @type {TickwellBridge["__channel"]} */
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
