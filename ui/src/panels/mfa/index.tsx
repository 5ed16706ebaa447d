// The second-factor panel: the account's verified TOTP factors, enrolling a new one (its otpauth
// address as a QR code and its secret for typing in), confirming it with a first code, and
// removing one. A factor left half-enrolled is removed when the panel opens or adds, and only one
// whose status is exactly "unverified": a factor the backend answered without a status may be a
// working one. A list the backend refused is an error, never "2FA off".

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { QRCodeSVG } from "qrcode.react";
import { api } from "../../api";
import { keysBelongTo } from "../../components/dialogFocus";
import { PanelFrame } from "../../components/PanelFrame";
import { confirmDialog } from "../../hooks/systemDialogs";
import type { MfaEnrollment, MfaFactor, MfaPanelProps } from "../../types";
import { nativeError } from "../../i18n/nativeMessages";

const isVerified = (f: MfaFactor) => f.status === "verified";
const isAbandoned = (f: MfaFactor) => f.factor_type === "totp" && f.status === "unverified";
const bare = (code: string) => code.replace(/\s+/g, "");

/** The factors list with every abandoned TOTP enrolment removed first (failures ignored); the
 *  verified ones come back. A refused list rejects. */
async function cleanedFactors(): Promise<MfaFactor[]> {
  const factors = await api.cloudMfaListFactors();
  for (const factor of factors.filter(isAbandoned)) await api.cloudMfaUnenroll(factor.id).catch(() => {});
  return factors.filter(isVerified);
}

export default function MfaPanel({ onClose }: MfaPanelProps) {
  const { t } = useTranslation();
  const [view, setView] = useState<"list" | "enroll-verify">("list");
  const [factors, setFactors] = useState<MfaFactor[]>([]);
  const [pending, setPending] = useState<MfaEnrollment | null>(null);
  const [code, setCode] = useState("");
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [listFailed, setListFailed] = useState(false);
  const live = useRef(true);
  const body = useRef<HTMLDivElement>(null);
  const pendingRef = useRef<MfaEnrollment | null>(null);
  pendingRef.current = view === "enroll-verify" ? pending : null;

  useEffect(() => {
    live.current = true;
    cleanedFactors().then(
      (verified) => live.current && setFactors(verified),
      (thrown) => {
        if (!live.current) return;
        setListFailed(true);
        setError(nativeError(thrown));
      },
    ).finally(() => live.current && setLoading(false));
    return () => {
      live.current = false;
    };
  }, []);

  const reload = async () => {
    try {
      const list = await api.cloudMfaListFactors();
      if (live.current) setFactors(list.filter(isVerified));
    } catch {
      /* keeps the list shown */
    }
    if (live.current) setLoading(false);
  };

  const close = useCallback(() => {
    const abandoned = pendingRef.current;
    if (abandoned) void api.cloudMfaUnenroll(abandoned.id).catch(() => {});
    onClose();
  }, [onClose]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !keysBelongTo(body.current)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [close]);

  const add = async () => {
    setError(null);
    setSuccess(null);
    setBusy(true);
    try {
      const verified = await cleanedFactors().catch((thrown) => {
        setListFailed(true);
        throw thrown;
      });
      setListFailed(false);
      setFactors(verified);
      const enrollment = await api.cloudMfaEnroll("totp");
      setPending(enrollment);
      setCode("");
      setView("enroll-verify");
    } catch (thrown) {
      setError(nativeError(thrown));
    }
    setBusy(false);
  };

  const verify = async () => {
    if (!pending || busy || bare(code).length < 6) return;
    setError(null);
    setBusy(true);
    try {
      const challenge = await api.cloudMfaChallenge(pending.id);
      await api.cloudMfaVerifyEnroll(pending.id, challenge, bare(code));
      setSuccess(t("mfa.activated"));
      setView("list");
      setPending(null);
      setCode("");
      await reload();
    } catch (thrown) {
      setError(nativeError(thrown));
    }
    setBusy(false);
  };

  const cancel = async () => {
    if (pending) await api.cloudMfaUnenroll(pending.id).catch(() => {});
    setPending(null);
    setCode("");
    setError(null);
    setView("list");
  };

  const remove = async (factor: MfaFactor) => {
    if (!(await confirmDialog(t("mfa.removeConfirm", { name: factor.friendly_name })))) return;
    setError(null);
    setSuccess(null);
    setBusy(true);
    try {
      await api.cloudMfaUnenroll(factor.id);
      setSuccess(t("mfa.removed"));
      await reload();
    } catch (thrown) {
      setError(nativeError(thrown));
    }
    setBusy(false);
  };

  const button = "rounded-lg px-3 py-2 text-sm disabled:opacity-50";
  return (
    <PanelFrame name="mfa" icon="🔐" title={t("mfa.title")} width="480px" maxHeight="85vh" onClose={close} closeOnBackdrop>
      <div className="flex flex-col gap-3" ref={body}>
        {error && <p className="rounded-lg bg-red/15 px-3 py-2 text-xs text-red" role="alert" data-message="error">{error}</p>}
        {success && <p className="rounded-lg bg-green/15 px-3 py-2 text-xs text-green" role="status" data-message="ok">{success}</p>}
        {view === "list" ? (
          <>
            <p className="text-xs text-overlay0">{t("mfa.desc")}</p>
            {loading ? (
              <p className="text-sm text-overlay0">{t("mfa.loading")}</p>
            ) : (
              <>
                {!listFailed && (
                  <span data-mfa-status={factors.length > 0 ? "active" : "inactive"}
                    className={`self-start rounded-full px-3 py-1 text-xs ${factors.length > 0 ? "bg-green/15 text-green" : "bg-red/15 text-red"}`}>
                    {factors.length > 0 ? t("mfa.activeStatus", { count: factors.length }) : t("mfa.inactiveStatus")}
                  </span>
                )}
                {factors.map((factor) => (
                  <div key={factor.id} className="flex items-center gap-3 rounded-lg border border-surface0 p-3" data-factor={factor.friendly_name}>
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-sm">{factor.friendly_name}</div>
                      <div className="text-xs text-overlay0">
                        {factor.factor_type === "phone" ? t("mfa.factorTypePhone") : t("mfa.factorType")} · {isVerified(factor) ? t("mfa.verified") : t("mfa.unverified")}
                      </div>
                    </div>
                    <button type="button" className={`${button} bg-red/10 text-red hover:bg-red/20`} disabled={busy} onClick={() => void remove(factor)}>{t("mfa.remove")}</button>
                  </div>
                ))}
                {factors.length === 0 && !listFailed && (
                  <button type="button" className={`${button} self-start bg-mauve font-semibold text-base hover:bg-mauve-strong`} disabled={busy} data-action="add-factor"
                    onClick={() => void add()}>
                    {busy ? t("common.loading") : t("mfa.addFactor")}
                  </button>
                )}
              </>
            )}
          </>
        ) : (
          <>
            <p className="text-xs text-overlay0">{t("mfa.scanDesc")}</p>
            {pending?.totp?.uri && (
              <div className="self-center rounded-lg bg-white p-2" data-qr>
                <QRCodeSVG value={pending.totp.uri} size={164} level="L" marginSize={0} bgColor="#FFFFFF" fgColor="#000000" title={t("mfa.qrAlt")}
                  style={{ shapeRendering: "crispEdges" }} />
              </div>
            )}
            {pending?.totp?.secret && (
              <div className="rounded-lg border border-surface0 p-3">
                <div className="text-xs text-overlay0">{t("mfa.manualKey")}</div>
                <code className="font-mono text-sm tracking-[2px] break-all" data-secret>{pending.totp.secret}</code>
              </div>
            )}
            <label className="text-xs text-subtext1" htmlFor="mfa-code">{t("mfa.verificationCode")}</label>
            <input id="mfa-code" name="mfa_code" autoFocus inputMode="numeric" autoComplete="one-time-code" maxLength={7} placeholder="000 000"
              className="rounded-lg border border-surface0 bg-base px-3 py-2 text-center font-mono text-lg tracking-widest outline-none focus:border-mauve"
              value={code} onChange={(e) => setCode(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void verify()} />
            <div className="flex justify-end gap-2">
              <button type="button" className={`${button} bg-surface0 hover:bg-surface1`} onClick={() => void cancel()}>{t("common.cancel")}</button>
              <button type="button" className={`${button} bg-mauve font-semibold text-base hover:bg-mauve-strong`} disabled={busy || bare(code).length < 6}
                data-action="activate" onClick={() => void verify()}>
                {busy ? t("mfa.verifying") : t("mfa.activate")}
              </button>
            </div>
          </>
        )}
      </div>
    </PanelFrame>
  );
}
