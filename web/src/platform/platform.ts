function platformText(): string {
  try {
    return typeof navigator === "undefined" ? "" : navigator.platform ?? "";
  } catch {
    return "";
  }
}

export const isMac: boolean = platformText().toLowerCase().includes("mac");
