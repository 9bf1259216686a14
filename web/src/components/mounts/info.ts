// Where the information pages mount.
import type { ComponentType } from "react";
import { InfoModal as Built } from "../info/InfoModal";
import type { InfoPage } from "../../model/types";

export interface InfoModalProps {
  page: InfoPage;
  onClose(): void;
}

export const InfoModal: ComponentType<InfoModalProps> = Built;
