// Test support: a native side in memory behind the page's real command client. Each command
// answers from `answers` (a value, or a function of the arguments that may return a promise the
// test settles later); a command without an answer rejects; every command call is recorded.

import { connect } from "../platform/core";
import type { Inbox } from "../platform/inbox";

export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export type FakeNative = { answers: Record<string, Answer>; calls: string[]; inbox: Inbox };

export function connectFakeNative(answers: Record<string, Answer>): FakeNative {
  const fake: FakeNative = { answers, calls: [], inbox: undefined as unknown as Inbox };
  fake.inbox = connect(() => ({
    call: (cmd, args) => {
      if (!cmd.startsWith("plugin:event")) fake.calls.push(cmd);
      if (cmd.startsWith("plugin:") && !(cmd in fake.answers)) return Promise.resolve(null);
      if (!(cmd in fake.answers)) return Promise.reject(`no answer for ${cmd}`);
      const answer = fake.answers[cmd];
      return Promise.resolve(typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer);
    },
    subscribe: () => {},
  }));
  return fake;
}
