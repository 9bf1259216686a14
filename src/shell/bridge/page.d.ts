// What the shell's page scripts see of the page they are added to; for the type
// check only (tsconfig.json here), never embedded.

/** WebKit's script message handler: every answer comes as the promise's rejection. */
interface BridgePort {
  postMessage(message: string): Promise<unknown>;
}

/** The JSON of a call's argument: text, its UTF-8 bytes, or those bytes in pieces. */
type ArgumentJson = string | Uint8Array<ArrayBuffer> | Uint8Array<ArrayBuffer>[];

interface BridgeEvent {
  event: string;
  id: number;
  payload: unknown;
}

interface BridgeChannel {
  readonly id: number;
  onmessage: (message: unknown) => void;
  toJSON(): string;
}

interface TickwellBridge {
  invoke(cmd: string, args?: unknown, options?: { argumentJson?: ArgumentJson }): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  Channel: new () => BridgeChannel;
  __emit(event: string, payload: unknown): void;
  __channel(id: number, message: unknown): void;
}

interface Window {
  webkit: { messageHandlers: { tickwell: BridgePort } };
  /** Set by bridge.js, added ahead of every other script of the shell. */
  readonly __TICKWELL__: TickwellBridge;
}
