import { useEffect, useRef, useState } from "react";
import type { DeviceState } from "../../core/device/deviceController";
import { useI18n } from "../../core/i18n";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { Icon } from "../../ui/shared/Icon";
import { GroupsPanel } from "./GroupsPanel";
import { ContactPanel, GeneralPanel, LanguagePanel, PlaylistsPanel } from "./InfoPanels";
import { ParentalPanel } from "./ParentalPanel";
import { PlayerPanel } from "./PlayerPanel";
import { SETTINGS_SECTIONS, type SettingsSectionId } from "./sections";
import { StoragePanel } from "./StoragePanel";

export interface SettingsScreenProps {
  device: DeviceState;
  initialSection?: SettingsSectionId;
  onBack: () => void;
}

/** Lets the layout settle before the focus is placed, at mount and after a section is chosen. */
export const SETTINGS_FOCUS_MS = 60;
export const PANEL_ID = "settings-panel";
const TAB_WIDTH_PX = 380;

export const tabId = (id: SettingsSectionId) => "settings-tab-" + id;

/** The user's choices and the device's facts, one section at a time beside the section tabs. */
export function SettingsScreen({ device, initialSection = "general", onBack }: SettingsScreenProps) {
  const { t } = useI18n();
  const [section, setSection] = useState<SettingsSectionId>(initialSection);
  const panel = useRef<HTMLDivElement>(null);
  // Set by a chosen tab: the section's first row takes the focus once drawn.
  const [chosen, setChosen] = useState(0);

  useBackHandler(() => {
    onBack();
    return true;
  });

  // At mount the current tab (marked for autofocus) takes the focus.
  useEffect(() => {
    const timer = setTimeout(focusFirst, SETTINGS_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);

  // A section that loads (the groups) has its first row only later: the
  // focus goes there once it exists, unless the user has moved on meanwhile.
  const sectionNow = useRef(section);
  sectionNow.current = section;
  useEffect(() => {
    const box = panel.current;
    if (chosen === 0 || !box) return;
    const tab = document.getElementById(tabId(sectionNow.current));
    const placed = (): boolean => {
      const first = box.querySelector<HTMLElement>("[data-sn]");
      if (!first) return false;
      const active = document.activeElement;
      const untouched = !active || active === document.body || active === tab;
      if (untouched) first.focus();
      return true;
    };
    let observer: MutationObserver | null = null;
    const timer = setTimeout(() => {
      if (placed()) return;
      observer = new MutationObserver(() => {
        if (placed()) observer?.disconnect();
      });
      observer.observe(box, { childList: true, subtree: true });
    }, SETTINGS_FOCUS_MS);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
    };
  }, [chosen]);

  const choose = (id: SettingsSectionId) => {
    setSection(id);
    setChosen((n) => n + 1);
  };

  let content;
  switch (section) {
    case "general":
      content = <GeneralPanel device={device} />;
      break;
    case "player":
      content = <PlayerPanel />;
      break;
    case "language":
      content = <LanguagePanel />;
      break;
    case "parental":
      content = <ParentalPanel />;
      break;
    case "groups":
      content = <GroupsPanel device={device} />;
      break;
    case "storage":
      content = <StoragePanel />;
      break;
    case "playlists":
      content = <PlaylistsPanel device={device} onBack={onBack} />;
      break;
    case "contact":
      content = <ContactPanel />;
      break;
  }

  return (
    <div className="screen" data-route="settings" data-section={section}>
      <div className="topbar">
        <div className="row gap">
          <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
            {"‹ " + t("back")}
          </button>
          <span className="title">{t("tile_settings")}</span>
        </div>
      </div>
      <div className="row fill" style={{ alignItems: "stretch", gap: 28, marginTop: 16, minHeight: 0 }}>
        <div role="tablist" aria-label={t("a11y_settings_sections")} aria-orientation="vertical" className="col" style={{ width: TAB_WIDTH_PX, flexShrink: 0, gap: 6 }}>
          {SETTINGS_SECTIONS.map((s) => {
            const current = s.id === section;
            const label = t(s.label);
            return (
              <div
                key={s.id}
                id={tabId(s.id)}
                role="tab"
                tabIndex={current ? 0 : -1}
                aria-selected={current}
                aria-controls={PANEL_ID}
                aria-label={label}
                data-sn=""
                data-sn-autofocus={current ? "" : undefined}
                className="row gap"
                onClick={() => choose(s.id)}
                style={{
                  padding: "12px 18px",
                  borderRadius: 12,
                  cursor: "pointer",
                  borderLeft: current ? "4px solid var(--green)" : "4px solid transparent",
                  background: current ? "var(--panel-2)" : undefined,
                  color: current ? "var(--green)" : undefined,
                  fontWeight: current ? 700 : 400,
                }}
              >
                <Icon name={s.icon} size={26} />
                <span>{label}</span>
              </div>
            );
          })}
        </div>
        <div ref={panel} id={PANEL_ID} role="tabpanel" aria-labelledby={tabId(section)} className="col fill" style={{ overflowY: "auto", overflowX: "hidden", paddingRight: 8 }}>
          {content}
        </div>
      </div>
    </div>
  );
}
