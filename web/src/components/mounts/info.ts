// Where the information pages mount. Until they exist the sidebar's "Privacy",
// "Terms" and "Support" entries open nothing.
import type { ComponentType } from "react";
import type { InfoPage } from "../../model/types";

export interface InfoModalProps {
  page: InfoPage;
  onClose(): void;
}

export const InfoModal: ComponentType<InfoModalProps> | null = null;
