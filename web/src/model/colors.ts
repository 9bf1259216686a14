export const projectColors = ["#ff6b4a", "#7c6df2", "#32a981", "#eda63f", "#3e8ed0", "#d85f87"] as const;

/** The neutral grey of the "Unfiled" board section, drawn too for a project colour that is not a plain colour. */
export const neutralColor = "#8a929e";

/** The colour offered to a new project when `count` projects exist. */
export function colorForCount(count: number): string {
  return projectColors[count % projectColors.length];
}

// The pages write the palette's "#rrggbb"; "#rgb" is the same kind of value.
const PLAIN_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

/**
 * The colour a stored project colour is drawn in: the value itself when it is a plain
 * hex colour, else the neutral grey. An imported or synced workspace may carry any
 * text there, and in CSS a `url(...)` would be fetched from the network. The stored
 * value itself is kept as it is.
 */
export function drawnColor(color: string): string {
  return PLAIN_COLOR.test(color) ? color : neutralColor;
}
