// The sections that mostly read: device facts, languages, playlists and the
// support contact.
import type { DeviceState } from "../../core/device/deviceController";
import { getDeviceKey, getMacId } from "../../core/device/deviceIdentity";
import type { Line } from "../../core/device/lines";
import { isLocked } from "../../core/device/unlockedPlaylists";
import { useI18n } from "../../core/i18n";
import { APP_VERSION, BUILD_STAMP } from "../../core/net/constants";
import { DisclaimerNote } from "../../ui/shared/DisclaimerNote";
import { SUPPORT_EMAIL } from "./sections";
import { SettingsRow, SettingsSection } from "./SettingsRow";

const NONE = "—";

export function GeneralPanel({ device }: { device: DeviceState }) {
  const { t } = useI18n();
  const line = device.line;
  const mac = (device.status?.mac || getMacId()).toUpperCase();
  const key = device.status?.device_key || getDeviceKey();
  return (
    <>
      <SettingsSection title={t("label_account")}>
        <SettingsRow label={t("label_playlist")} value={line ? line.playlist.name || t("my_playlist") : NONE} />
      </SettingsSection>
      <SettingsSection title={t("label_device")}>
        <SettingsRow label={t("label_mac")} value={mac || NONE} />
        <SettingsRow label={t("label_device_key")} value={key || NONE} />
        <SettingsRow label={t("label_version")} value={APP_VERSION} />
        <SettingsRow label={t("label_build")} value={BUILD_STAMP} />
      </SettingsSection>
    </>
  );
}

export function LanguagePanel() {
  const { t, lang, setLang, langs, names } = useI18n();
  return (
    <SettingsSection title={t("label_language")}>
      {langs.map((id) => (
        <SettingsRow key={id} rowId={"lang:" + id} label={names[id]} value={id === lang ? "✓" : ""} onClick={() => setLang(id)} />
      ))}
    </SettingsSection>
  );
}

export interface PlaylistsPanelProps {
  device: DeviceState;
  onBack: () => void;
}

export function PlaylistsPanel({ device, onBack }: PlaylistsPanelProps) {
  const { t } = useI18n();
  const current = device.line?.playlist.id;
  const rowOf = (line: Line) => {
    const locked = isLocked(line.playlist);
    const label = `${locked ? "🔒 " : ""}${line.playlist.name || t("my_playlist")} · ${line.kind.toUpperCase()}`;
    const value = line.playlist.id === current ? t("active") : locked ? t("playlist_locked_row") : "";
    return (
      <SettingsRow
        key={String(line.playlist.id)}
        rowId={"line:" + line.playlist.id}
        label={label}
        value={value}
        onClick={() => {
          // Home asks for a locked line's PIN.
          device.setLine(line);
          onBack();
        }}
      />
    );
  };
  return (
    <>
      <SettingsSection title={t("tile_playlists")}>
        {device.lines.length <= 1 ? (
          <div className="muted" style={{ padding: "0 18px" }}>
            {t("only_one_line")}
          </div>
        ) : (
          device.lines.map(rowOf)
        )}
      </SettingsSection>
      <DisclaimerNote compact />
    </>
  );
}

export function ContactPanel() {
  const { t } = useI18n();
  return (
    <SettingsSection title={t("tile_contact")}>
      <SettingsRow label={t("support_email")} value={SUPPORT_EMAIL} />
    </SettingsSection>
  );
}
