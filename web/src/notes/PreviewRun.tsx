// A run of a long preview: its elements are built only once it comes near the
// view (then kept), and the engine lays it out and paints it only while it is
// near (content-visibility). Until built it holds its estimated height, so the
// scroll area has its room.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

/** The scroll area the previews sit in; "near" is within one of its heights. None: the window. */
export const PreviewScrollArea = createContext<RefObject<HTMLElement | null> | null>(null);

// One observer per scroll area, shared by all its runs.
const observers = new WeakMap<object, { observer: IntersectionObserver; waiting: Map<Element, () => void> }>();
const WINDOW = {};

function whenNear(box: Element, area: HTMLElement | null, near: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    near();
    return () => {};
  }
  const key = area ?? WINDOW;
  let entry = observers.get(key);
  if (entry === undefined) {
    const waiting = new Map<Element, () => void>();
    const observer = new IntersectionObserver(
      (changes) => {
        for (const change of changes) {
          if (!change.isIntersecting) continue;
          const done = waiting.get(change.target);
          waiting.delete(change.target);
          observer.unobserve(change.target);
          done?.();
        }
      },
      { root: area, rootMargin: "100% 0px" },
    );
    entry = { observer, waiting };
    observers.set(key, entry);
  }
  const { observer, waiting } = entry;
  waiting.set(box, near);
  observer.observe(box);
  return () => {
    waiting.delete(box);
    observer.unobserve(box);
  };
}

export function PreviewRun({ px, drawNow, draw }: { px: number; drawNow: boolean; draw: () => ReactNode[] }) {
  const [drawn, setDrawn] = useState(drawNow);
  const box = useRef<HTMLDivElement>(null);
  const area = useContext(PreviewScrollArea);
  useEffect(() => {
    if (drawn || box.current === null) return;
    return whenNear(box.current, area?.current ?? null, () => setDrawn(true));
  }, [drawn, area]);
  const size = `auto ${Math.round(px)}px`;
  return (
    <div ref={box} className="md-run" style={drawn ? { containIntrinsicSize: size } : { containIntrinsicSize: size, height: Math.round(px) }}>
      {drawn ? draw() : null}
    </div>
  );
}
