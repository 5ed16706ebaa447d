// A note's text drawn as light Markdown: headings, bullets, quotes and inline bold, italic and
// code. Every piece is drawn as text, never as markup.

import type { ReactNode } from "react";

const INLINE = /\*\*(.+?)\*\*|\*(.+?)\*|`(.+?)`/g;

export function inlineMarks(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let last = 0;
  for (const m of text.matchAll(INLINE)) {
    if (m.index > last) out.push(text.slice(last, m.index));
    const key = m.index;
    if (m[1] !== undefined) out.push(<strong key={key}>{m[1]}</strong>);
    else if (m[2] !== undefined) out.push(<em key={key}>{m[2]}</em>);
    else out.push(<code key={key} className="rounded bg-base px-1 font-mono text-mauve">{m[3]}</code>);
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

export function NoteMarkdown({ text }: { text: string }) {
  const blocks: ReactNode[] = [];
  let bullets: string[] = [];
  const flush = (key: number) => {
    if (bullets.length === 0) return;
    blocks.push(
      <ul key={`ul${key}`} className="list-disc pl-5">
        {bullets.map((b, i) => <li key={i}>{inlineMarks(b)}</li>)}
      </ul>,
    );
    bullets = [];
  };
  text.split("\n").forEach((line, i) => {
    if (/^-\s/.test(line)) {
      bullets.push(line.slice(2));
      return;
    }
    flush(i);
    if (/^##\s/.test(line)) blocks.push(<h3 key={i} className="text-sm font-semibold">{line.slice(3)}</h3>);
    else if (/^#\s/.test(line)) blocks.push(<h2 key={i} className="text-lg font-semibold">{line.slice(2)}</h2>);
    else if (/^>\s/.test(line)) blocks.push(<blockquote key={i} className="border-l-2 border-mauve pl-2 italic text-subtext0">{inlineMarks(line.slice(2))}</blockquote>);
    else if (line.trim() === "") blocks.push(<div key={i} className="h-2" />);
    else blocks.push(<p key={i}>{inlineMarks(line)}</p>);
  });
  flush(-1);
  return <div className="flex flex-col gap-1 text-sm text-text" data-note>{blocks}</div>;
}
