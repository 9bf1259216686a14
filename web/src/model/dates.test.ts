import { afterEach, describe, expect, it, vi } from "vitest";
import { dateFromToday, dueLabel, localDate } from "./dates";
import { newId } from "./ids";

// Node honours TZ changes at run time; the pages have no Node types.
declare const process: { env: Record<string, string | undefined> };
const originalZone = process.env.TZ;
function setZone(zone: string) {
  process.env.TZ = zone;
}
afterEach(() => {
  if (originalZone === undefined) delete process.env.TZ;
  else process.env.TZ = originalZone;
  vi.restoreAllMocks();
});

describe("newId", () => {
  it.each([
    ["task", 0.123456789],
    ["project", 0.5], // base-36 text "0.i": only one digit of its own
    ["note", 0], // no digits at all
    ["task", 0.9999999999999999],
  ] as const)("%s with random %s gives kind, time and six base-36 characters", (kind, random) => {
    vi.spyOn(Math, "random").mockReturnValue(random);
    const id = newId(kind, 1765880000123);
    expect(id).toMatch(new RegExp(`^${kind}-1765880000123-[0-9a-z]{6}$`));
  });

  it("uses the current time and differs between calls", () => {
    const before = Date.now();
    const [, ms] = newId("task").split("-");
    expect(Number(ms)).toBeGreaterThanOrEqual(before);
    expect(Number(ms)).toBeLessThanOrEqual(Date.now());
    expect(newId("task")).not.toBe(newId("task"));
  });
});

describe("local dates", () => {
  it.each([
    // zone, local moment, days, expected date
    ["America/New_York", [2026, 2, 7, 23, 30], 1, "2026-03-08"], // the night the clocks go forward
    ["America/New_York", [2026, 2, 7, 23, 30], 2, "2026-03-09"],
    ["America/New_York", [2026, 9, 31, 0, 30], 1, "2026-11-01"], // the clocks go back that night
    ["America/New_York", [2026, 10, 1, 0, 30], 1, "2026-11-02"],
    ["America/New_York", [2026, 10, 1, 23, 30], -1, "2026-10-31"],
    ["Europe/Berlin", [2026, 2, 29, 0, 30], 0, "2026-03-29"],
    ["Pacific/Auckland", [2026, 0, 1, 0, 10], 0, "2026-01-01"], // UTC still says last year
    ["Pacific/Pago_Pago", [2026, 11, 31, 23, 50], 1, "2027-01-01"],
  ] as const)("in %s, %j plus %i days is %s", (zone, parts, days, expected) => {
    setZone(zone);
    const [y, m, d, h, min] = parts;
    expect(dateFromToday(days, new Date(y, m, d, h, min))).toBe(expected);
  });

  it("localDate takes the local calendar day, not the UTC one", () => {
    setZone("America/Los_Angeles");
    expect(localDate(new Date("2026-06-02T03:00:00Z"))).toBe("2026-06-01");
    setZone("Asia/Tokyo");
    expect(localDate(new Date("2026-06-01T20:00:00Z"))).toBe("2026-06-02");
  });
});

describe("dueLabel", () => {
  it.each(["America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago", "Europe/London"])(
    "names the date's own day in %s",
    (zone) => {
      setZone(zone);
      const now = new Date(2026, 2, 7, 23, 30);
      expect(dueLabel("2026-03-07", now)).toBe("Today");
      expect(dueLabel("2026-03-08", now)).toBe("Tomorrow");
      expect(dueLabel("2026-03-06", now)).toBe("Mar 6");
      expect(dueLabel("2026-03-09", now)).toBe("Mar 9");
      expect(dueLabel("2026-12-31", now)).toBe("Dec 31");
    },
  );
});
