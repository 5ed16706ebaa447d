// The language tab: one button per offered language; a click redraws the interface at once.

import { useTranslation } from "react-i18next";
import { LANGUAGES, changeLanguage } from "../../shortcuts";
import { ChoiceButton, sectionText, sectionTitle } from "./Message";

export function LanguageTab() {
  const { t, i18n } = useTranslation();
  return (
    <div className="flex flex-col gap-3" data-tab-body="idioma">
      <div>
        <h3 className={sectionTitle}>{t("settings.language.title")}</h3>
        <p className={sectionText}>{t("settings.language.desc")}</p>
      </div>
      {LANGUAGES.map((language) => (
        <div key={language.code} data-language={language.code}>
          <ChoiceButton chosen={i18n.language === language.code} label={language.label} onClick={() => void changeLanguage(language.code)} />
        </div>
      ))}
    </div>
  );
}
