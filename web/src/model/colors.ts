export const projectColors = ["#ff6b4a", "#7c6df2", "#32a981", "#eda63f", "#3e8ed0", "#d85f87"] as const;

/** The colour offered to a new project when `count` projects exist. */
export function colorForCount(count: number): string {
  return projectColors[count % projectColors.length];
}
