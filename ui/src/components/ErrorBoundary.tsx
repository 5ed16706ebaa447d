// Catches an exception thrown while drawing anything inside (a screen, a panel, a module that
// failed to load) and shows it with a retry that draws the contents again, loading again a module
// whose load failed (reloadableLazy.tsx). Failures of asynchronous actions never get here: they
// are shown as the screen's error text. `onFailure`
// runs once per caught exception, before the failure is drawn: the vault application locks the
// vault there, since the screen that failed may have been showing its secrets.

import { Component, type ReactNode } from "react";
import { withTranslation, type WithTranslation } from "react-i18next";
import { retryFailedLoads } from "./reloadableLazy";

type Props = WithTranslation & { children: ReactNode; onFailure?: (failure: Error) => void };

class Boundary extends Component<Props, { failure: Error | null }> {
  state = { failure: null as Error | null };

  static getDerivedStateFromError(failure: unknown) {
    return { failure: failure instanceof Error ? failure : new Error(String(failure)) };
  }

  componentDidCatch(failure: unknown) {
    this.props.onFailure?.(failure instanceof Error ? failure : new Error(String(failure)));
  }

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    const { t } = this.props;
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 bg-base p-6" data-screen="error">
        <div className="text-lg font-semibold text-red">{t("errorBoundary.message")}</div>
        <div className="max-w-[28rem] whitespace-pre-wrap break-words text-xs text-overlay0">{failure.message}</div>
        <button
          type="button"
          onClick={() => {
            retryFailedLoads();
            this.setState({ failure: null });
          }}
          className="rounded-lg bg-surface0 px-4 py-2 text-sm hover:bg-surface1"
        >
          {t("errorBoundary.retry")}
        </button>
      </div>
    );
  }
}

export const ErrorBoundary = withTranslation()(Boundary);
