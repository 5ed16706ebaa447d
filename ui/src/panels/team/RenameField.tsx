// The category name while it is being renamed. Enter and leaving the field both commit, and
// Enter leaves the field: the first commit ends the edit, so the second finds nothing to send.

import { useRef, useState } from "react";

type Props = { name: string; onCommit: (trimmed: string) => Promise<void>; onEnd: () => void };

export function RenameField({ name, onCommit, onEnd }: Props) {
  const [text, setText] = useState(name);
  const done = useRef(false);

  const commit = () => {
    if (done.current) return;
    done.current = true;
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === name) return onEnd();
    void onCommit(trimmed).finally(onEnd);
  };

  return (
    <input autoFocus maxLength={60} name="team_name" value={text} onChange={(e) => setText(e.target.value)} onBlur={commit}
      className="min-w-0 flex-1 rounded-md border border-mauve bg-base px-2 py-0.5 text-sm text-text outline-none"
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          done.current = true;
          onEnd();
        }
      }} />
  );
}
