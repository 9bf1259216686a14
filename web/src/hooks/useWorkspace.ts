// The workspace, its first load and its save chain.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { AppData } from "../model/types";
import { seedWorkspace } from "../model/seed";
import { migrateProjectNotes } from "../model/migrate";
import { isShellPresent, loadData, saveData } from "../platform/bridge";
import { answerHandOver } from "../platform/handOver";
import { isMac } from "../platform/platform";
import { afterNextPaint, createSaveChain, type SaveChain } from "../state/saveChain";
import { loadWorkspace } from "../state/load";

export type UpdateWorkspace = (fn: (latest: AppData) => AppData) => void;

export interface Workspace {
  workspace: AppData;
  /** The most recent value, also between a change and the render that shows it. */
  latest(): AppData;
  loaded: boolean;
  /** Before loading, the load failure; after it, the unsaved-changes banner; "" for none. */
  storageMessage: string;
  /** "Try again" after a failed load. */
  retry(): void;
  /**
   * The one way to change the workspace. `fn` gets the latest value and returns a new
   * one (or the same one for no change); each new value is saved once, in order.
   * Call it from event handlers and effects, never from inside a state updater.
   */
  updateWorkspace: UpdateWorkspace;
  /** Installs an imported or snapshot workspace, migrated as at the first load; returns what was installed. */
  replaceWorkspace(incoming: AppData): AppData;
}

const freshSample = () => seedWorkspace(new Date(), isMac);

export function useWorkspace(): Workspace {
  const [workspace, setWorkspace] = useState<AppData>(freshSample);
  const [loaded, setLoaded] = useState(false);
  const [storageMessage, setStorageMessage] = useState("");
  const [loadAttempt, setLoadAttempt] = useState(0);

  const workspaceRef = useRef(workspace);
  const loadedRef = useRef(false);
  const saveChainRef = useRef<SaveChain | null>(null);
  if (saveChainRef.current === null) {
    saveChainRef.current = createSaveChain(
      (data) => afterNextPaint().then(() => saveData(data)),
      (message) => setStorageMessage(message ?? ""),
    );
  }

  const install = useCallback((next: AppData) => {
    workspaceRef.current = next;
    setWorkspace(next);
  }, []);

  const updateWorkspace = useCallback<UpdateWorkspace>(
    (fn) => {
      const next = fn(workspaceRef.current);
      if (next === workspaceRef.current) return;
      install(next);
      if (loadedRef.current && isShellPresent()) void saveChainRef.current!.enqueue(next);
    },
    [install],
  );

  const replaceWorkspace = useCallback(
    (incoming: AppData) => {
      const next = migrateProjectNotes(incoming);
      updateWorkspace(() => next);
      return next;
    },
    [updateWorkspace],
  );

  // First load; a new attempt drops the answer of the one before. A layout effect, so
  // the native side is asked before the loading screen is painted, not after.
  useLayoutEffect(() => {
    if (!isShellPresent()) {
      loadedRef.current = true;
      setLoaded(true);
      return;
    }
    let current = true;
    setStorageMessage("");
    loadWorkspace(loadData, freshSample).then(
      (result) => {
        if (!current) return;
        performance.mark("tickwell-loaded");
        result.handOver();
        install(result.workspace);
        loadedRef.current = true;
        setLoaded(true);
        // Stores what was loaded once, which also persists a migration.
        void saveChainRef.current!.enqueue(result.workspace);
      },
      (reason: unknown) => {
        if (current) setStorageMessage(String(reason));
      },
    );
    return () => {
      current = false;
    };
  }, [loadAttempt, install]);

  // Before the program ends: nothing is held before the load, afterwards the chain's saves.
  useEffect(() => {
    if (!isShellPresent()) return;
    return answerHandOver(() => (loadedRef.current ? saveChainRef.current!.settle() : Promise.resolve(true)));
  }, []);

  const retry = useCallback(() => setLoadAttempt((n) => n + 1), []);
  const latest = useCallback(() => workspaceRef.current, []);

  return { workspace, latest, loaded, storageMessage, retry, updateWorkspace, replaceWorkspace };
}
