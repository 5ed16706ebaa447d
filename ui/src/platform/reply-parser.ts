// Parsing a reply's JSON text while it arrives. A list of 10 000 entries is 6.5 MB of JSON:
// parsed in one piece once its last byte is in, it holds the list back by about 10 ms, though
// the page spent the transfer waiting. So when the reply's value is a list of objects, its
// elements are parsed in batches as their text comes in, and once the body is in only the
// elements after the last batch are left.
//
// A batch ends just before `,{"`, after a `}`: there the list goes from one object to the next,
// or a text ending in `},{` ends (a quote inside a text is always escaped, so nowhere else). The
// batch is taken only if its text, put in brackets, parses: read from the start of an element,
// the text is read exactly as the whole body reads it, and it closes into one list only where
// an element of the list ends. An end that does not parse is passed over for an earlier one or
// for the next piece; whatever is left is parsed at the end, so the answer is always that of
// parsing the whole text at once.

/** The start of every successful reply whose value is a list (the native side writes it so). */
const LIST_REPLY_HEAD = '{"ok":true,"value":[';
const BATCH_END = '},{"';
/** Ends tried per piece before waiting for the next: a later piece usually holds a good one. */
const TRIES_PER_PIECE = 2;

export class ReplyParser {
  /** Whether the text starts with LIST_REPLY_HEAD; null until enough of it is in to tell. */
  private listReply: boolean | null = null;
  /** The text not parsed yet; in a list reply, after the head, it starts at an element. */
  private rest = "";
  /** A text that is not a list reply, in its pieces, parsed at the end. */
  private readonly pieces: string[] = [];
  /** The list's elements parsed so far, in order. */
  private readonly elements: unknown[] = [];

  /** How many of the list's elements are parsed already, before the end of the text. */
  get elementsParsed(): number {
    return this.elements.length;
  }

  /** Takes the next piece of the text. */
  push(text: string): void {
    if (this.listReply === false) {
      this.pieces.push(text);
      return;
    }
    if (this.listReply === null) {
      const start = this.rest + text;
      this.rest = "";
      if (start.length < LIST_REPLY_HEAD.length && LIST_REPLY_HEAD.startsWith(start)) {
        this.rest = start;
        return;
      }
      this.listReply = start.startsWith(LIST_REPLY_HEAD);
      if (!this.listReply) {
        this.pieces.push(start);
        return;
      }
      text = start.slice(LIST_REPLY_HEAD.length);
    }
    this.parseWholeElements(text);
  }

  /** The value of the whole text, or null when it is not JSON. */
  finish(): unknown {
    if (this.listReply !== true) return parseOrNull(this.listReply === null ? this.rest : this.pieces.join(""));
    const reply = parseOrNull(LIST_REPLY_HEAD + this.rest) as { value?: unknown } | null;
    if (reply === null || !Array.isArray(reply.value) || this.elements.length === 0) return reply;
    for (const element of reply.value) this.elements.push(element);
    reply.value = this.elements;
    return reply;
  }

  /** Parses the elements that end in `text`, the new piece: only the piece is searched for
   *  the end of a batch, and the text before it is copied once, into the text parsed. */
  private parseWholeElements(text: string): void {
    let end = text.lastIndexOf(BATCH_END);
    for (let tries = 0; end >= 0 && tries < TRIES_PER_PIECE; tries++) {
      const batch = parseOrNull(`[${this.rest}${text.slice(0, end + 1)}]`);
      if (Array.isArray(batch)) {
        for (const element of batch) this.elements.push(element);
        this.rest = text.slice(end + 2);
        return;
      }
      end = end > 0 ? text.lastIndexOf(BATCH_END, end - 1) : -1;
    }
    this.rest += text;
  }
}

function parseOrNull(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
