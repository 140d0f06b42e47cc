export interface UpdatePromptSlotProps {
  /** Bumped to ask for a check now; the home screen never bumps it. */
  manualTrigger: number;
  onToast: (text: string) => void;
}

/**
 * Where the update prompt goes once it exists; it shows nothing yet, so the
 * home screen already passes what the prompt will need.
 */
export function UpdatePromptSlot(_props: UpdatePromptSlotProps) {
  return null;
}
