// What the pages do with the desktop shell from the start, loaded or not.
import { useCallback, useEffect, useRef, useState } from "react";
import { getSyncState, isShellPresent, listen } from "../platform/bridge";
import { autoCheckForUpdate } from "../platform/updates";
import { syncHasNews } from "../state/startupDot";
import { allowsContextMenu } from "../state/contextMenu";

/** Subscribes to a shell event for as long as the component lives; failures leave it unheard. */
export function useShellEvent(event: string, handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!isShellPresent()) return;
    let drop: (() => void) | null = null;
    let gone = false;
    listen(event, () => latest.current()).then(
      (unlisten) => {
        if (gone) unlisten();
        else drop = unlisten;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      drop?.();
    };
  }, [event]);
}

/** The web view's own menu only in text fields. */
export function useTextOnlyContextMenu(): void {
  useEffect(() => {
    if (!isShellPresent()) return;
    const onContextMenu = (event: MouseEvent) => {
      if (!allowsContextMenu(event.target)) event.preventDefault();
    };
    document.addEventListener("contextmenu", onContextMenu);
    return () => document.removeEventListener("contextmenu", onContextMenu);
  }, []);
}

/** The dot on "Data": a newer version on offer, or a newer snapshot waiting in the sync folder. Cleared once, by the user. */
export function useUpdateDot(): [boolean, () => void] {
  const [dot, setDot] = useState(false);
  useEffect(() => {
    if (!isShellPresent()) return;
    void autoCheckForUpdate().then((newer) => {
      if (newer) setDot(true);
    });
    getSyncState().then(
      (state) => {
        if (syncHasNews(state)) setDot(true);
      },
      () => undefined,
    );
  }, []);
  const clear = useCallback(() => setDot(false), []);
  return [dot, clear];
}
