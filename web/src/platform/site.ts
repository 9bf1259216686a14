// Addresses on the maker's site and the support address: build settings (see vite.config.ts).
declare const __TICKWELL_SITE__: string;
declare const __TICKWELL_SUPPORT_ADDRESS__: string;

export const versionFeedUrl = `${__TICKWELL_SITE__}/version.json`;
export const downloadPageUrl = `${__TICKWELL_SITE__}/download`;
export const changelogUrl = `${__TICKWELL_SITE__}/changelog`;
export const supportAddress = __TICKWELL_SUPPORT_ADDRESS__;
