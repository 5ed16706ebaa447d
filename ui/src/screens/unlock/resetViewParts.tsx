// What the two views of the master-password reset draw alike: the heading, the view's own error
// and the way back to the password.

import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";

export function ResetHeading(props: { emoji: string; title: string; subtitle: string }) {
  return (
    <div className="flex flex-col items-center gap-1 text-center">
      <div className="text-4xl">{props.emoji}</div>
      <h1 className="text-lg font-semibold">{props.title}</h1>
      <p className="text-xs text-overlay0">{props.subtitle}</p>
    </div>
  );
}

/** A native failure's text, drawn as plain text; nothing without one. */
export function ResetError(props: { text: string | null }) {
  return props.text ? <p className="text-xs text-red">{nativeText(props.text)}</p> : null;
}

export function BackToPassword(props: { onBack: () => void }) {
  const { t } = useTranslation();
  return (
    <button type="button" data-link="back" className="text-xs text-overlay0 hover:text-subtext1" onClick={props.onBack}>
      {t("common.back")}
    </button>
  );
}
