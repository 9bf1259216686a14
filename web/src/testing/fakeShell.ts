// jsdom has no desktop shell: this stands in for its page bridge in unit tests.
// Each command is answered by a handler (its value resolves, a thrown text rejects);
// a command without one fails as the shell does for an unknown name.

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeChannel {
  onmessage: (message: unknown) => void = () => undefined;
}

export interface FakeShell {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  of(cmd: string): Record<string, unknown>[];
}

export function installFakeShell(handlers: Record<string, Handler> = {}): FakeShell {
  const shell: FakeShell = {
    calls: [],
    handlers,
    of: (cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
  (globalThis as { __TICKWELL__?: unknown }).__TICKWELL__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      shell.calls.push({ cmd, args });
      const handler = shell.handlers[cmd];
      if (!handler) throw new Error(`Command ${cmd} not found`);
      return handler(args);
    },
    listen: async () => 1,
    unlisten: async () => undefined,
    Channel: FakeChannel,
  };
  return shell;
}

export function removeFakeShell(): void {
  delete (globalThis as { __TICKWELL__?: unknown }).__TICKWELL__;
}
