import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { RUN_LINES, noteTitle, parseInline, renderMarkdown } from "./markdown";

// A compact picture of the DOM: tag.class(children), text in quotes,
// attributes of links in brackets.
function tree(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return JSON.stringify(node.textContent);
  const el = node as Element;
  let head = el.tagName.toLowerCase();
  if (el.className) head += `.${el.className}`;
  if (head === "a") head += `[${el.getAttribute("href")} ${el.getAttribute("target")} ${el.getAttribute("rel")}]`;
  const kids = mergedChildren(el).map(tree);
  return kids.length ? `${head}(${kids.join(",")})` : head;
}

// Adjacent text nodes read as one, as the reader sees them.
function mergedChildren(el: Element): Node[] {
  el.normalize();
  return [...el.childNodes];
}

function preview(body: string): string {
  const { container } = render(<div>{renderMarkdown(body)}</div>);
  const out = mergedChildren(container.firstElementChild!).map(tree).join(" ");
  container.remove();
  return out;
}

describe("renderMarkdown", () => {
  it.each([
    ["one\ntwo", `p("one") p("two")`],
    ["  indented text  ", `p("indented text")`],
    ["a\r\nb", `p("a") p("b")`],
    ["# One\n## Two\n### Three\n#### Four", `h3("One") h4("Two") h5("Three") p("#### Four")`],
    ["#\n#nospace", `p("#") p("#nospace")`],
    ["- [ ] open\n- [x] shut\n- plain", `ul.md-checklist(li(span.md-box,"open"),li.md-done(span.md-box("✓"),"shut"),li("plain"))`],
    ["* [X] upper", `ul.md-checklist(li.md-done(span.md-box("✓"),"upper"))`],
    ["3. three\n7) seven", `ol(li("three"),li("seven"))`],
    ["- a\n\n- b", `ul(li("a")) ul(li("b"))`],
    ["- a\n1. b\n- c", `ul(li("a")) ol(li("b")) ul(li("c"))`],
    ["- a\n    - nested\n  2. num", `ul(li("a"),li("nested")) ol(li("num"))`],
    ["+ plus", `p("+ plus")`],
    ["---\n- - -\n--", `hr ul(li("- -")) p("--")`],
    ["- [ ]", `ul(li("[ ]"))`],
    ["- [ ]x", `ul(li("[ ]x"))`],
    ["> one\n> two\n>\n>no space", `blockquote("one") blockquote("two") blockquote blockquote("no space")`],
    ["```js\nconst a = 1;\n```", `p("\`\`\`js") p("const a = 1;") p("\`\`\`")`],
    ["***both***", `p(strong(em("both")))`],
    ["**a *b* c**", `p("*",em("a "),"b",em(" c"),"*")`],
    ["`a *b*` ~~gone~~", `p(code("a *b*")," ",del("gone"))`],
    ["\\*no\\* \\\\ end\\", `p("*no* \\\\ end\\\\")`],
    ["[site](https://example.com) [mail](MAILTO:me@example.com)", `p(a[https://example.com _blank noopener noreferrer]("site")," ",a[MAILTO:me@example.com _blank noopener noreferrer]("mail"))`],
    ["[**bold** label](http://x.org)", `p(a[http://x.org _blank noopener noreferrer](strong("bold")," label"))`],
    ["[bad](javascript:alert(1)) [file](file:///etc/passwd)", `p("[bad](javascript:alert(1)) [file](file:///etc/passwd)")`],
    ['[t](https://x.org "title")', `p("[t](https://x.org \\"title\\")")`],
    ["==mark== _under_ __two__", `p("==mark== _under_ __two__")`],
    ["<b>bold</b> &amp; <script>x</script>", `p("<b>bold</b> &amp; <script>x</script>")`],
  ])("%j", (body, expected) => {
    expect(preview(body)).toBe(expected);
  });
});

// Inputs on which a scan that tries every opener against the rest of the line
// goes quadratic; each must come out as its forms say, in one pass.
describe("renderMarkdown on pathological lines", () => {
  const n = 20000;
  const alternate = (a: string, b: string) => Array.from({ length: n / 20 }, () => `${a},${b}`).join(",");
  it.each([
    ["openers of a link, never closed", "[".repeat(3 * n), `p(${JSON.stringify("[".repeat(3 * n))})`],
    ["label and parenthesis, never a target's end", "[a](".repeat(n), `p(${JSON.stringify("[a](".repeat(n))})`],
    ["a label of openers before one link", `${"[".repeat(n)}](https://x.org)`, `p(a[https://x.org _blank noopener noreferrer](${JSON.stringify("[".repeat(n - 1))}))`],
    ["a target without its end", `[a](${"b".repeat(n)} [c](${"d".repeat(n)}`, `p(${JSON.stringify(`[a](${"b".repeat(n)} [c](${"d".repeat(n)}`)})`],
    ["a backtick and tildes, never closed", `\`${"~a".repeat(n)}`, `p(${JSON.stringify(`\`${"~a".repeat(n)}`)})`],
    ["asterisks alone", "*".repeat(n), `p(${JSON.stringify("*".repeat(n))})`],
    ["bold after bold", "**a".repeat(n / 10), `p(${alternate('strong("a")', '"a"')})`],
    ["escapes", "\\".repeat(n), `p(${JSON.stringify("\\".repeat(n / 2))})`],
  ])("%s", (_, body, expected) => {
    expect(preview(body)).toBe(expected);
  });
});

// A line is what lies between two "\n": other line-separator characters are
// part of it, so an item's text is the rest of its line, and the title is that text.
describe("lines holding other line separators", () => {
  it.each<[string, (text: string) => string, string]>([
    ["- a\rb", (t) => `ul(li(${t}))`, "a\rb"],
    ["* [x] done\u2028still done", (t) => `ul.md-checklist(li.md-done(span.md-box("✓"),${t}))`, "done\u2028still done"],
    ["- [ ] open\u2029- not a new item", (t) => `ul.md-checklist(li(span.md-box,${t}))`, "open\u2029- not a new item"],
    ["2) num\rber", (t) => `ol(li(${t}))`, "num\rber"],
    ["## head\u2028ing", (t) => `h4(${t})`, "head\u2028ing"],
    ["> quo\u2029te", (t) => `blockquote(${t})`, "quo\u2029te"],
    ["-\u2028item", (t) => `ul(li(${t}))`, "item"],
  ])("%j", (body, element, text) => {
    expect(preview(body)).toBe(element(JSON.stringify(text)));
    expect(noteTitle(body)).toBe(text);
  });
});

describe("renderMarkdown of a long note", () => {
  const lines = (count: number, line: (i: number) => string) => Array.from({ length: count }, (_, i) => line(i)).join("\n");
  const draw = (body: string) => render(<div>{renderMarkdown(body)}</div>).container.firstElementChild!;

  it("puts a long list's items in runs, numbered on across them", () => {
    const root = draw(lines(RUN_LINES * 2 + 5, (i) => `${i + 1}. item ${i + 1}`));
    const runs = [...root.querySelectorAll("ol > .md-run")];
    expect(runs.map((run) => run.children.length)).toEqual([RUN_LINES, RUN_LINES, 5]);
    expect(runs.map((run) => run.firstElementChild!.getAttribute("value"))).toEqual([null, String(RUN_LINES + 1), String(2 * RUN_LINES + 1)]);
    expect(root.querySelectorAll("li")[2 * RUN_LINES + 4].textContent).toBe(`item ${2 * RUN_LINES + 5}`);
  });

  it("starts a run of blocks only at a block without a top margin", () => {
    const body = ["# Title", ...Array.from({ length: RUN_LINES - 1 }, (_, i) => `para ${i}`), "## Heading", "---", "after", "- one\n- two"].join("\n\n");
    const root = draw(body);
    expect([...root.children].map((el) => `${el.tagName.toLowerCase()}${el.className ? `.${el.className}` : ""}`)).toEqual(["h3", "div.md-run", "div.md-run"]);
    const [, first, second] = root.children;
    expect(first.lastElementChild!.tagName).toBe("HR");
    expect([...second.children].map((el) => el.tagName)).toEqual(["P", "UL"]);
  });

  it("cuts runs by length as well as by lines", () => {
    const root = draw(lines(8, () => "x".repeat(RUN_LINES * 40)).replace(/\n/g, "\n\n"));
    expect(root.querySelectorAll(".md-run").length).toBe(4);
  });
});

describe("parseInline", () => {
  it("keeps marks flat: inner text is not scanned again", () => {
    expect(parseInline("**a `b`**")).toEqual([{ text: "a `b`", bold: true }]);
    expect(parseInline("x\\")).toEqual([{ text: "x\\" }]);
  });
});

describe("noteTitle", () => {
  const long = "a".repeat(95);
  it.each([
    ["## Heading two\nbody", 90, "Heading two"],
    ["\n- [x] done item", 90, "done item"],
    ["> # not a heading", 90, "# not a heading"],
    ["\\*\\*\n  second  ", 90, "second"],
    [long, 90, `${"a".repeat(90)}…`],
    ["a".repeat(40), 40, "a".repeat(40)],
    ["1) **bold** `code` ~~s~~", 90, "bold code s"],
    ["[label](https://x.org) _u_", 90, "[label](https://x.org) _u_"],
    ["\n   \n***", 90, ""],
    ["😀".repeat(30), 40, `${"😀".repeat(20)}…`],
  ])("%j (limit %i)", (body, limit, expected) => {
    expect(noteTitle(body, limit)).toBe(expected);
  });

  it("defaults to 90", () => {
    expect(noteTitle("b".repeat(91))).toBe(`${"b".repeat(90)}…`);
  });
});
