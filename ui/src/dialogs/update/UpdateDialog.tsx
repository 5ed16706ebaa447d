// The update prompt over the open vault: the new version and its notes, then the
// download with its progress, and a restart once the updater installed it. A failed download
// shows its text and offers a new attempt from 0 %.
//
// While it is open the prompt alone answers the keys: nothing beneath it (the entry dialog's
// discard question, a panel, the tour, the list) sees a key pressed over it. Escape is "later"
// (except while downloading, when there is no "later"); Tab stays inside it through the focus
// trap, and Enter or Space press its own focused button.

import { useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { keysBelongTo, useDialogFocus } from "../../components/dialogFocus";
import { relaunch, type DownloadEvent, type Update } from "../../platform";

type Phase = "idle" | "downloading" | "ready" | "error";

/** The percentage shown after `downloaded` of `total` bytes; 0 while the total is unknown. */
export function downloadPercent(downloaded: number, total: number): number {
  return total > 0 ? Math.min(100, Math.round((downloaded * 100) / total)) : 0;
}

export function UpdateDialog({ update, onDismiss }: { update: Update; onDismiss: () => void }) {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<Phase>("idle");
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  useDialogFocus(dialogRef);
  const later = useRef<(() => void) | null>(null);
  later.current = phase === "downloading" ? null : onDismiss;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!keysBelongTo(dialogRef.current) || event.key === "Tab") return;
      event.stopImmediatePropagation();
      if (event.key !== "Escape") return;
      event.preventDefault();
      later.current?.();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const download = async () => {
    setPhase("downloading");
    setPercent(0);
    setError(null);
    let downloaded = 0;
    let total = 0;
    const onEvent = (event: DownloadEvent) => {
      if (event.event === "Started") {
        total = event.data.contentLength ?? 0;
      } else if (event.event === "Progress") {
        downloaded += event.data.chunkLength;
        if (total > 0) setPercent(downloadPercent(downloaded, total));
      } else if (event.event === "Finished") {
        setPercent(100);
        setPhase("ready");
      }
    };
    try {
      // Installed once the call answers, whether or not its last progress message came.
      await update.downloadAndInstall(onEvent);
      setPercent(100);
      setPhase("ready");
    } catch (failure) {
      setError(String(failure ?? ""));
      setPhase("error");
    }
  };

  const notes = update.body ?? "";
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} data-dialog="update" ref={dialogRef} tabIndex={-1}
        className="mx-4 w-full max-w-[28rem] rounded-2xl border border-surface0 bg-mantle p-6 shadow-2xl outline-none">
        <div className="mb-4 flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-blue/20 text-blue">
            <svg viewBox="0 0 24 24" className="h-5 w-5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
              <path d="M12 3v12m0 0-4-4m4 4 4-4M5 21h14" />
            </svg>
          </div>
          <div>
            <h2 id={titleId} className="text-lg font-semibold text-text">{t("update.available")}</h2>
            <p className="text-sm text-subtext0">
              Tolvarium <span className="font-medium text-green" data-update-version>{update.version}</span>
            </p>
          </div>
        </div>

        {notes !== "" && (
          <div className="mb-4 rounded-lg border border-surface0 bg-base p-3" data-update-notes>
            <p className="mb-1 text-[10px] font-semibold tracking-wider text-overlay0 uppercase">{t("update.changelog")}</p>
            <div className="max-h-40 overflow-y-auto text-sm whitespace-pre-line text-subtext1">{notes}</div>
          </div>
        )}

        {phase === "downloading" && (
          <div className="mb-4" data-update-progress>
            <div className="mb-1 flex justify-between text-xs text-subtext0">
              <span>{t("update.downloading")}</span>
              <span data-update-percent>{percent}%</span>
            </div>
            <div className="h-2 overflow-hidden rounded-full bg-surface0">
              <div className="h-full rounded-full bg-blue transition-[width] duration-300" style={{ width: `${percent}%` }} />
            </div>
          </div>
        )}

        {phase === "ready" && (
          <div className="mb-4 flex items-center gap-2 rounded-lg border border-green/30 bg-green/10 p-3 text-sm text-green" data-update-ready>
            <svg viewBox="0 0 24 24" className="h-4 w-4 shrink-0" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
              <path d="m5 12 5 5L20 7" />
            </svg>
            {t("update.downloadComplete")}
          </div>
        )}

        {phase === "error" && (
          <div className="mb-4 rounded-lg border border-red/30 bg-red/10 p-3 text-sm text-red" data-update-error>
            {error || t("update.downloadError")}
          </div>
        )}

        <div className="flex gap-2">
          {phase === "ready" ? (
            <button type="button" onClick={() => void relaunch().catch(() => {})} className="flex-1 rounded-lg bg-green px-4 py-2 text-sm font-semibold text-base hover:bg-green-strong" data-action="restart">
              {t("update.restartNow")}
            </button>
          ) : (
            <>
              <button
                type="button"
                onClick={() => void download()}
                disabled={phase === "downloading"}
                className="flex-1 rounded-lg bg-blue px-4 py-2 text-sm font-semibold text-base hover:bg-sapphire disabled:opacity-60"
                data-action="update-now"
              >
                {phase === "downloading" ? t("update.downloadingBtn") : t("update.updateNow")}
              </button>
              {phase !== "downloading" && (
                <button type="button" onClick={onDismiss} className="rounded-lg bg-surface0 px-4 py-2 text-sm text-subtext1 hover:bg-surface1" data-action="later">
                  {t("update.later")}
                </button>
              )}
            </>
          )}
        </div>
      </div>
    </div>
  );
}
