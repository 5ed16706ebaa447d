// A failure's text under a form of the sign-in screen, drawn as plain text; nothing without one.

import { nativeText } from "../../i18n/nativeMessages";

export function ErrorLine(props: { text: string | null }) {
  return props.text ? <p className="text-xs text-red">{nativeText(props.text)}</p> : null;
}
