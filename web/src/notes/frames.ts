/**
 * Runs `fn` once the next frame has been drawn; a plain zero timeout may run
 * before that frame and put its work back into it. Returns the cancel.
 */
export function afterNextFrame(fn: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}
