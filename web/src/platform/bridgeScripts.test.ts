// The shell's page scripts (src/shell/bridge/*.js), their embedded text run as the
// window runs it, against a message handler and a fetch that answer the way the
// native side does.
import { afterEach, describe, expect, test, vi } from "vitest";
import bridgeSource from "../../../src/shell/bridge/bridge.js?raw";
import openerSource from "../../../src/shell/bridge/opener.js?raw";

const KEY = "0123456789abcdef".repeat(4);
const URL_OF_POSTS = "tickwell://localhost/__bridge/invoke";
const LARGE = 64 * 1024;
const PIECE = 4 << 20;

interface Bridge {
  invoke(cmd: string, args?: unknown, options?: { argumentJson?: string | Uint8Array | Uint8Array[] }): Promise<unknown>;
  listen(event: string, handler: (event: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  Channel: new () => { onmessage: (message: unknown) => void };
  __emit(event: string, payload: unknown): void;
  __channel(id: number, message: unknown): void;
}

/** One message to the handler, cut where the native side cuts it; `answer` settles it. */
interface Message {
  name: string;
  tag: string;
  body: string;
  key: string;
  /** The native side's answer text (given as the rejection), or null for a message that is fulfilled. */
  answer(text: string | null): void;
}

interface Post {
  url: string;
  init: RequestInit;
  headers: Record<string, string>;
  body: Uint8Array;
  respond(response: Response | Error): void;
}

/**
 * A bridge in a window of its own. `answer` answers each message as it comes
 * (undefined: the test answers it later); `respond` does the same for each POST.
 */
function startBridge(
  answer: (message: Message) => string | null | undefined = () => "=null",
  respond: (post: Post) => Response | Error | undefined = () => new Response("null"),
) {
  const messages: Message[] = [];
  const posts: Post[] = [];
  const port = {
    postMessage(text: string): Promise<unknown> {
      const [name, tag, body, key, ...rest] = text.split("\n");
      expect(rest).toEqual([]);
      return new Promise((resolve, reject) => {
        const message: Message = {
          name,
          tag,
          body,
          key,
          answer: (reply) => (reply === null ? resolve(undefined) : reject(new Error(reply))),
        };
        messages.push(message);
        const reply = answer(message);
        if (reply !== undefined) message.answer(reply);
      });
    },
  };
  const fetch = (url: string, init: RequestInit) =>
    new Promise<Response>((resolve, reject) => {
      const post: Post = {
        url,
        init,
        headers: { ...(init.headers as Record<string, string>) },
        // Copied as the engine does: the page reuses the buffer of a piece for the next.
        body: new Uint8Array(init.body as Uint8Array),
        respond: (response) => (response instanceof Error ? reject(response) : resolve(response)),
      };
      posts.push(post);
      const response = respond(post);
      if (response !== undefined) post.respond(response);
    });
  const shellWindow = { webkit: { messageHandlers: { tickwell: port } } } as { __TICKWELL__?: Bridge };
  new Function("window", "fetch", bridgeSource.replace("@TICKWELL_BRIDGE_KEY@", KEY))(shellWindow, fetch);
  return { bridge: shellWindow.__TICKWELL__!, messages, posts };
}

/** Its settled outcome, for tables of answers. */
const outcome = (call: Promise<unknown>) =>
  call.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** `size` bytes that differ from their neighbours, so a piece out of place shows. */
function patterned(size: number, seed = 0) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i + seed) % 251;
  return bytes;
}

function joined(parts: Uint8Array[]) {
  const whole = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  let at = 0;
  for (const part of parts) whole.set(part, (at += part.length) - part.length);
  return whole;
}

// Not toEqual: it compares megabytes one element at a time, for minutes.
const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((byte, i) => byte === b[i]);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("bridge script", () => {
  test("carries the window's key in one place, where the native side writes it", () => {
    expect(bridgeSource.split("@TICKWELL_BRIDGE_KEY@")).toHaveLength(2);
  });

  test("a small call is one message: encoded name, tag, argument JSON, key; tags count up per page load", async () => {
    const { bridge, messages } = startBridge();
    await bridge.invoke("plugin:window|set_title", { title: "Tâches\u2028\n" });
    await bridge.invoke("load_data");
    await bridge.invoke("a\nb", undefined, { argumentJson: '{"given":1}' });
    await bridge.invoke("save_data", {}, { argumentJson: [new Uint8Array([0x7b, 0x22, 0xc3]), new Uint8Array([0xa9, 0x22, 0x7d])] });

    expect(messages.map((m) => [m.name, m.body, m.key])).toEqual([
      ["plugin%3Awindow%7Cset_title", JSON.stringify({ title: "Tâches\u2028\n" }), KEY],
      ["load_data", "{}", KEY],
      ["a%0Ab", '{"given":1}', KEY],
      // Bytes in parts are joined before they are read, so a character cut between two parts stays whole.
      ["save_data", '{"é"}', KEY],
    ]);
    const page = messages[0].tag.split(" ")[0];
    expect(page).toMatch(/^[0-9a-f]{32}$/);
    expect(messages.map((m) => m.tag)).toEqual([1, 2, 3, 4].map((n) => `${page} ${n}`));

    const other = startBridge();
    await other.bridge.invoke("load_data");
    expect(other.messages[0].tag).toMatch(/^[0-9a-f]{32} 1$/);
    expect(other.messages[0].tag).not.toBe(`${page} 1`);
  });

  test("an answer's first character says what it is", async () => {
    const cases: [string | null, object][] = [
      ['={"a":[1,"é"],"b":null}', { value: { a: [1, "é"], b: null } }],
      ["=null", { value: null }],
      ["!Command plugin:x|y not allowed by ACL", { error: "Command plugin:x|y not allowed by ACL" }],
      ["!", { error: "" }],
      // Not ours: WebKit's own failure, passed on as it is.
      ["TypeError: the handler went away", { error: "TypeError: the handler went away" }],
      [null, { error: "The call was dropped without an answer" }],
    ];
    for (const [answer, expected] of cases) {
      const { bridge } = startBridge(() => answer);
      expect(await outcome(bridge.invoke("get_sync_state")), String(answer)).toEqual(expected);
    }
  });

  test("a long reply comes in pieces, all asked for at once, joined in order", async () => {
    const text = JSON.stringify({ tasks: Array.from({ length: 40 }, (_, i) => ({ id: i, title: `t${i}` })) });
    const cut = [0, 100, 333, text.length];
    const { bridge, messages } = startBridge((m) => (m.name === "load_data" ? "#7 3" : undefined));
    const call = bridge.invoke("load_data");
    await flush();
    const asked = messages.slice(1);
    expect(asked.map((m) => [m.name, m.tag, m.body, m.key])).toEqual([0, 1, 2].map((n) => ["", "piece", `7 ${n}`, KEY]));
    for (const n of [2, 0, 1]) asked[n].answer("=" + text.slice(cut[n], cut[n + 1]));
    expect(await call).toEqual(JSON.parse(text));
  });

  test("pieces read one by one are joined: lists go on, other members are set, none reaches a prototype", async () => {
    const pieces = [
      '{"tasks":[{"id":1}],"projects":[],"version":1}',
      '{"tasks":[{"id":2}],"notes":[{"id":9}],"version":2,"__proto__":{"polluted":true}}',
      '{"tasks":[{"id":3}],"projects":"no longer a list"}',
    ];
    const { bridge } = startBridge((m) => (m.tag === "piece" ? "=" + pieces[Number(m.body.split(" ")[1])] : "#12 3 1"));
    const value = (await bridge.invoke("load_data")) as Record<string, unknown>;
    expect(value).toEqual({
      tasks: [{ id: 1 }, { id: 2 }, { id: 3 }],
      projects: "no longer a list",
      version: 2,
      notes: [{ id: 9 }],
      ["__proto__"]: { polluted: true },
    });
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();

    // A reply that crossed whole with its texts cut by NULs is joined the same way.
    const whole = startBridge(() => "=" + pieces.join("\0"));
    expect(await whole.bridge.invoke("load_data")).toEqual(value);
  });

  test("a piece that fails fails the call with its text", async () => {
    const { bridge } = startBridge((m) =>
      m.tag !== "piece" ? "#3 2" : m.body === "3 1" ? "!The call is not in the bridge's form" : "=[1,",
    );
    expect(await outcome(bridge.invoke("load_data"))).toEqual({ error: "The call is not in the bridge's form" });
  });
});

describe("bridge script, large arguments", () => {
  test("an argument longer than 64 Ki code units is announced, then POSTed as UTF-8 bytes", async () => {
    const args = { data: "é".repeat(LARGE) };
    const { bridge, messages, posts } = startBridge(undefined, () => new Response('{"saved":true}'));
    expect(await bridge.invoke("save_data", args)).toEqual({ saved: true });

    const tag = messages[0].tag.replace(/ post$/, "");
    expect(messages.map((m) => [m.name, m.tag, m.body, m.key])).toEqual([["save_data", `${tag} post`, "", KEY]]);
    expect(posts).toHaveLength(1);
    const [post] = posts;
    expect(post.url).toBe(URL_OF_POSTS);
    expect(post.init).toMatchObject({ method: "POST", cache: "no-store", referrerPolicy: "same-origin" });
    expect(post.headers).toEqual({
      "Content-Type": "application/json",
      "X-Tickwell-Command": "save_data",
      "X-Tickwell-Order": tag,
      "X-Tickwell-Key": KEY,
    });
    expect(new TextDecoder().decode(post.body)).toBe(JSON.stringify(args));

    // Its length is counted in code units: as many ASCII characters go as one message.
    const small = startBridge();
    await small.bridge.invoke("save_data", {}, { argumentJson: "x".repeat(LARGE) });
    expect([small.messages.length, small.posts.length]).toEqual([1, 0]);
  });

  test("a POST refused or failed rejects with its text; one the native side never took in is skipped", async () => {
    const cases: [Response | Error, string, boolean][] = [
      [new Response("The call's argument could not be read", { status: 400 }), "The call's argument could not be read", false],
      [new Response("Command save_data not allowed by ACL", { status: 403 }), "Command save_data not allowed by ACL", false],
      [new Response("", { status: 400 }), "The call failed (400)", false],
      [new Response("", { status: 404 }), "The call failed (404)", true],
      [new TypeError("Load failed"), "Load failed", true],
    ];
    for (const [response, error, skipped] of cases) {
      const { bridge, messages } = startBridge(undefined, () => response);
      expect(await outcome(bridge.invoke("save_data", {}, { argumentJson: patterned(LARGE + 1) })), error).toEqual({ error });
      await flush();
      const tag = messages[0].tag.replace(/ post$/, "");
      const skips = messages.filter((m) => m.tag.endsWith(" skip"));
      expect(skips.map((m) => [m.name, m.tag, m.body, m.key]), error).toEqual(skipped ? [["", `${tag} skip`, "", KEY]] : []);
    }
  });

  test("an argument longer than 4 MiB goes in 4 MiB pieces, one POST after another, whatever its parts", async () => {
    const parts = [patterned(3 * (1 << 20) + 1), patterned(5 << 20, 7), patterned(7, 3)];
    const total = parts.reduce((n, part) => n + part.length, 0);
    const { bridge, posts } = startBridge(undefined, () => undefined);
    const call = bridge.invoke("save_data", {}, { argumentJson: parts });

    for (let n = 0; n < 3; n++) {
      await vi.waitFor(() => expect(posts).toHaveLength(n + 1));
      await flush();
      // The next piece waits for this one's answer.
      expect(posts).toHaveLength(n + 1);
      expect(posts[n].headers["X-Tickwell-Piece"]).toBe(`${n * PIECE} ${total}`);
      posts[n].respond(new Response(n < 2 ? "null" : '"saved"'));
    }
    expect(await call).toBe("saved");
    expect(posts.map((p) => p.body.length)).toEqual([PIECE, PIECE, total - 2 * PIECE]);
    expect(sameBytes(joined(posts.map((p) => p.body)), joined(parts))).toBe(true);
  });

  test("a piece refused ends the call: nothing more is sent", async () => {
    const { bridge, posts, messages } = startBridge(undefined, (post) =>
      post.headers["X-Tickwell-Piece"].startsWith("0 ")
        ? new Response("null")
        : new Response("The call's argument could not be read", { status: 400 }),
    );
    const call = bridge.invoke("save_data", {}, { argumentJson: "x".repeat(3 * PIECE) });
    expect(await outcome(call)).toEqual({ error: "The call's argument could not be read" });
    await flush();
    expect(posts).toHaveLength(2);
    expect(messages.filter((m) => m.tag.endsWith(" skip"))).toEqual([]);
  });

  test("small calls made right behind a large one go ahead of its body; it waits for their answers, 15 ms at most", async () => {
    vi.useFakeTimers();
    const large = { argumentJson: "x".repeat(LARGE + 1) };
    const { bridge, messages, posts } = startBridge((m) => (m.name === "save_data" ? "=null" : undefined));

    void bridge.invoke("save_data", {}, large);
    void bridge.invoke("get_quick_capture_shortcut");
    const page = messages[0].tag.split(" ")[0];
    expect(messages.map((m) => [m.name, m.tag])).toEqual([
      ["save_data", `${page} 1 post`],
      ["get_quick_capture_shortcut", `${page} 2`],
    ]);
    await vi.advanceTimersByTimeAsync(14);
    expect(posts).toHaveLength(0);
    messages[1].answer("=null");
    await vi.advanceTimersByTimeAsync(0);
    expect(posts).toHaveLength(1);

    // Unanswered, they hold it up for 15 ms.
    void bridge.invoke("save_data", {}, large);
    void bridge.invoke("get_quick_capture_shortcut");
    await vi.advanceTimersByTimeAsync(14);
    expect(posts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts).toHaveLength(2);
    expect(posts.map((p) => p.headers["X-Tickwell-Order"])).toEqual([1, 3].map((n) => `${page} ${n}`));
  });
});

describe("bridge script, events and channels", () => {
  test("a listener gets its event's payloads until it unlistens; a channel gets its messages", async () => {
    let ids = 40;
    const { bridge, messages } = startBridge((m) => (m.name === "plugin%3Aevent%7Clisten" ? `=${++ids}` : "=null"));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    const first = await bridge.listen("tray", () => {
      throw new Error("a faulty handler");
    });
    const second = await bridge.listen("tray", (event) => got.push(event));
    await bridge.listen("other", (event) => got.push(event));
    expect([first, second]).toEqual([41, 42]);
    expect(JSON.parse(messages[0].body)).toEqual({ event: "tray", target: { kind: "Any" } });

    bridge.__emit("tray", { n: 1 });
    expect(got).toEqual([{ event: "tray", id: 42, payload: { n: 1 } }]);
    expect(errors).toHaveBeenCalledTimes(1);
    await bridge.unlisten("tray", 42);
    expect([messages[3].name, JSON.parse(messages[3].body)]).toEqual(["plugin%3Aevent%7Cunlisten", { event: "tray", eventId: 42 }]);
    bridge.__emit("tray", { n: 2 });
    expect(got).toHaveLength(1);

    const channel = new bridge.Channel();
    const heard: unknown[] = [];
    channel.onmessage = (message) => heard.push(message);
    await bridge.invoke("plugin:dialog|open", { onEvent: channel });
    const sent = JSON.parse(messages[4].body).onEvent as string;
    expect(sent).toMatch(/^__CHANNEL__:\d+$/);
    const id = Number(sent.split(":")[1]);
    bridge.__channel(id, "one");
    bridge.__channel(id + 1, "not its own");
    bridge.__channel(id, { two: 2 });
    expect(heard).toEqual(["one", { two: 2 }]);
  });
});

describe("opener script", () => {
  type Click = MouseEventInit & { target?: string; href?: string; prevented?: boolean };
  const cases: [string, Click, string | null][] = [
    ["a link for a new window", { target: "_blank" }, "https://example.org/a?b=1"],
    ["Ctrl-click", { ctrlKey: true }, "https://example.org/a?b=1"],
    ["Shift-click", { shiftKey: true }, "https://example.org/a?b=1"],
    ["a mail address", { target: "_blank", href: "mailto:help@example.org" }, "mailto:help@example.org"],
    ["a telephone number", { ctrlKey: true, href: "tel:+15550100" }, "tel:+15550100"],
    ["a plain click", {}, null],
    ["Alt-click", { target: "_blank", altKey: true }, null],
    ["Meta-click", { target: "_blank", metaKey: true }, null],
    ["the middle button", { target: "_blank", button: 1 }, null],
    ["a click the page handled", { target: "_blank", prevented: true }, null],
    ["a file address", { target: "_blank", href: "file:///etc/passwd" }, null],
    ["a script address", { target: "_blank", href: "javascript:alert(1)" }, null],
  ];

  test.each(cases)("%s", (_, click, opened) => {
    const page = document.implementation.createHTMLDocument();
    const { prevented, target, href = "https://example.org/a?b=1", ...init } = click;
    if (prevented) page.addEventListener("click", (event) => event.preventDefault(), true);
    const invoked: [string, unknown][] = [];
    const shellWindow = {
      __TICKWELL__: {
        invoke: (cmd: string, args: unknown) => (invoked.push([cmd, args]), Promise.reject("refused")),
      },
    };
    new Function("window", "document", openerSource)(shellWindow, page);
    const link = page.createElement("a");
    link.href = href;
    if (target) link.target = target;
    const inside = page.createElement("span");
    link.append(inside);
    page.body.append(link);

    const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
    inside.dispatchEvent(event);
    expect(invoked).toEqual(opened ? [["plugin:opener|open_url", { url: opened }]] : []);
    if (opened) expect(event.defaultPrevented).toBe(true);
  });
});
