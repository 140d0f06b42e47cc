import { toast } from "../core/stores/toasts";
import { UpdatePrompt } from "../ui/update/UpdatePrompt";

export interface UpdatePromptSlotProps {
  /** Bumped to ask for a check now; the home screen never bumps it. */
  manualTrigger: number;
  onToast: (text: string) => void;
}

/**
 * The update prompt as the home screen carries it. The home screen says
 * every text of the prompt as a success; a failed install is said as the
 * error it is, so it never reads as done.
 */
export function UpdatePromptSlot({ manualTrigger, onToast }: UpdatePromptSlotProps) {
  return <UpdatePrompt manualTrigger={manualTrigger} onToast={(text, kind) => (kind === "error" ? toast(text, "error") : onToast(text))} />;
}
