// One panel of the main window, loaded on demand from panels/<name>/index.tsx with the props the
// main window hands it. A panel whose folder does not exist yet opens an empty frame under its
// title; the account panel's stand-in still offers the sync and the sign-out, so that the main
// window never loses its way out.

import { Suspense, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { PanelFrame } from "../../components/PanelFrame";
import { reloadableLazy } from "../../components/reloadableLazy";
import type { CloudPanelProps, PanelName, PanelPropsByName } from "../../types";
import { PANELS } from "../../types/panels";

// Each panel's own props are checked where the main window builds them (PanelPropsByName).
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyPanel = ComponentType<any>;
const PANEL_MODULES = import.meta.glob<{ default: AnyPanel }>("../../panels/*/index.tsx");
const loaded = new Map<string, AnyPanel>();

function panelComponent(name: PanelName): AnyPanel | null {
  const loader = PANEL_MODULES[`../../panels/${name}/index.tsx`];
  if (!loader) return null;
  if (!loaded.has(name)) loaded.set(name, reloadableLazy(loader));
  return loaded.get(name)!;
}

function CloudStandIn(props: CloudPanelProps) {
  const { t } = useTranslation();
  const button = "rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1";
  return (
    <div className="flex flex-col gap-3 text-sm">
      <div className="text-subtext1">
        {t("sidebar.sync")}: {props.syncStatus.state}
        {props.syncStatus.error ? ` — ${props.syncStatus.error}` : ""}
      </div>
      <div className="flex gap-2">
        <button type="button" className={button} data-action="sync" onClick={() => void props.onSync()}>↻</button>
        <button type="button" className={button} data-action="logout" onClick={() => void props.onLogout()}>{t("cloud.logout")}</button>
      </div>
    </div>
  );
}

export function MainPanel<N extends PanelName>({ name, props }: { name: N; props: PanelPropsByName[N] }) {
  const { t } = useTranslation();
  const Panel = panelComponent(name) as ComponentType<PanelPropsByName[N]> | null;
  if (Panel) {
    return (
      <Suspense fallback={null}>
        <Panel {...props} />
      </Suspense>
    );
  }
  return (
    <PanelFrame name={name} title={t(PANELS[name].titleKey)} width="480px" onClose={props.onClose} closeOnBackdrop>
      {name === "cloud" ? (
        <CloudStandIn {...(props as CloudPanelProps)} />
      ) : (
        <div className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</div>
      )}
    </PanelFrame>
  );
}
