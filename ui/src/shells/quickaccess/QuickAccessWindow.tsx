// The quick-access window's page. Until its screen is wired in, it shows the window's title.

import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { hideSplash } from "../../splash";

export function QuickAccessWindow() {
  const { t } = useTranslation();
  useEffect(() => hideSplash(), []);
  return <div className="p-4 text-sm" data-screen="quickaccess">{t("quickAccess.title")}</div>;
}
