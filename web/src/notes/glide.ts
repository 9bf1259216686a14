// Brings an element's top to the top of its scroll area, smoothly. The entries
// on the way are laid out only once they come near the view (content-visibility),
// so where the element will end up is known only then: the aim is taken again
// at every frame, until it has held still for a few frames.
const GLIDE_MS = 350;
const STILL_FRAMES = 3;
const GIVE_UP_MS = 3000;
// The user's own scrolling takes over.
const USER_INPUT = ["wheel", "touchstart", "pointerdown", "keydown"] as const;

/** Starts the glide; the function returned stops it. */
export function glideToTop(area: HTMLElement, target: HTMLElement): () => void {
  const from = area.scrollTop;
  const start = performance.now();
  let frame = 0;
  let last = Number.NaN;
  let still = 0;
  const aim = () => {
    const top = area.scrollTop + target.getBoundingClientRect().top - area.getBoundingClientRect().top;
    return Math.max(0, Math.min(top, area.scrollHeight - area.clientHeight));
  };
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of USER_INPUT) area.removeEventListener(type, stop);
  };
  const step = (now: number) => {
    const t = Math.min(1, Math.max(0, (now - start) / GLIDE_MS));
    const to = aim();
    area.scrollTop = from + (to - from) * (1 - (1 - t) ** 3);
    if (t === 1) {
      still = Math.abs(to - last) < 1 ? still + 1 : 0;
      last = to;
      if (still >= STILL_FRAMES || now - start > GIVE_UP_MS) return stop();
    }
    frame = requestAnimationFrame(step);
  };
  for (const type of USER_INPUT) area.addEventListener(type, stop, { passive: true });
  frame = requestAnimationFrame(step);
  return stop;
}
