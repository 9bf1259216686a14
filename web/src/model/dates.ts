/** The current moment as ISO-8601 UTC text with milliseconds. */
export function nowIso(now: Date = new Date()): string {
  return now.toISOString();
}

/** The local calendar date of a moment, YYYY-MM-DD. */
export function localDate(moment: Date): string {
  const shifted = new Date(moment.getTime() - moment.getTimezoneOffset() * 60_000);
  return shifted.toISOString().slice(0, 10);
}

/** The local date `days` calendar days from now; a day across a clock change is still one day. */
export function dateFromToday(days: number, now: Date = new Date()): string {
  const moved = new Date(now.getTime());
  moved.setDate(moved.getDate() + days);
  return localDate(moved);
}

export function dueLabel(date: string, now: Date = new Date()): string {
  if (date === dateFromToday(0, now)) return "Today";
  if (date === dateFromToday(1, now)) return "Tomorrow";
  // Local noon keeps every time zone on the date's own day.
  const noon = new Date(`${date}T12:00:00`);
  if (Number.isNaN(noon.getTime())) return date;
  return noon.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}
