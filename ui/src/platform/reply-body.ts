// Reading the JSON body of a testhost reply. The body is decoded and parsed piece by piece while
// it arrives (the page waits on the network then anyway; ./reply-parser.ts says how a list is
// parsed in pieces), so that once it is in little is left: decoding all 6.5 MB of a list of
// 10 000 entries at the end alone took about 6 ms. It is finished as soon as it holds every
// byte its Content-Length announced, without waiting for the end-of-body signal, which comes
// after the last bytes. A compressed body (its length is not the length of what is read) or one
// without a length is read to its end.

import { ReplyParser } from "./reply-parser";

/** The parsed body, or null when it is empty or not JSON. Rejects only when reading fails. */
export async function readJsonBody(response: Response): Promise<unknown> {
  if (!response.body) return null;
  const expected = announcedLength(response.headers);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const parser = new ReplyParser();
  let received = 0;
  let ended = false;
  while (expected === null || received < expected) {
    const { value, done } = await reader.read();
    if (done) {
      ended = true;
      break;
    }
    received += value.byteLength;
    parser.push(decoder.decode(value, { stream: true }));
  }
  if (!ended) drain(reader);
  parser.push(decoder.decode());
  return parser.finish();
}

/** The body's length in bytes as read, when the headers state it; null when they do not. */
function announcedLength(headers: Headers): number | null {
  const encoding = headers.get("Content-Encoding");
  if (encoding !== null && encoding.trim().toLowerCase() !== "identity") return null;
  const length = headers.get("Content-Length");
  if (length === null || !/^\s*\d+\s*$/.test(length)) return null;
  return Number(length);
}

/** Lets the finished body run out in the background, so the browser can close it as usual. */
function drain(reader: ReadableStreamDefaultReader<Uint8Array>): void {
  void (async () => {
    try {
      while (!(await reader.read()).done) {
        // nothing is left to keep
      }
    } catch {
      // the reply is already read
    }
  })();
}
