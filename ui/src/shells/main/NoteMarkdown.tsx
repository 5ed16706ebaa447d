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

type Block = { bullet: string } | { node: (key: number) => ReactNode } | { spacer: true };

/** One line in the detail's form: "#", "##", "-" and ">" followed by white space mark headings,
 *  bullets and quotes; a line of white space is a spacer. */
function detailLine(line: string): Block {
  if (/^-\s/.test(line)) return { bullet: line.slice(2) };
  if (/^##\s/.test(line)) return { node: (k) => <h3 key={k} className="text-sm font-semibold">{line.slice(3)}</h3> };
  if (/^#\s/.test(line)) return { node: (k) => <h2 key={k} className="text-lg font-semibold">{line.slice(2)}</h2> };
  if (/^>\s/.test(line))
    return { node: (k) => <blockquote key={k} className="border-l-2 border-mauve pl-2 italic text-subtext0">{inlineMarks(line.slice(2))}</blockquote> };
  if (line.trim() === "") return { spacer: true };
  return { node: (k) => <p key={k}>{inlineMarks(line)}</p> };
}

/** One line in the card's form: "# " and "## " only emphasise, "- " and "* " are bullets, "> " an
 *  italic paragraph; only an exactly empty line is a spacer. */
function cardLine(line: string): Block {
  if (line.startsWith("- ") || line.startsWith("* ")) return { bullet: line.slice(2) };
  if (line.startsWith("## ")) return { node: (k) => <p key={k} className="text-xs font-semibold">{inlineMarks(line.slice(3))}</p> };
  if (line.startsWith("# ")) return { node: (k) => <p key={k} className="font-semibold">{inlineMarks(line.slice(2))}</p> };
  if (line.startsWith("> "))
    return { node: (k) => <p key={k} className="border-l-2 border-overlay0 pl-2 italic text-subtext0">{inlineMarks(line.slice(2))}</p> };
  if (line === "") return { spacer: true };
  return { node: (k) => <p key={k}>{inlineMarks(line)}</p> };
}

export function NoteMarkdown({ text, form = "detail" }: { text: string; form?: "card" | "detail" }) {
  const read = form === "card" ? cardLine : detailLine;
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
    const block = read(line);
    if ("bullet" in block) {
      bullets.push(block.bullet);
      return;
    }
    flush(i);
    // On the card a spacer shows only once something was shown before it.
    if ("spacer" in block) {
      if (form === "detail" || blocks.length > 0) blocks.push(<div key={i} className="h-2" />);
    } else blocks.push(block.node(i));
  });
  flush(-1);
  return <div className={`flex flex-col gap-1 text-text ${form === "card" ? "text-xs" : "text-sm"}`} data-note>{blocks}</div>;
}
