// The interface colours every screen draws with.
export const uiPalette = {
  parchment: '#f5ede3',
  parchmentDeep: '#ede4d8',
  parchmentLight: '#faf6f0',
  ink: '#2c2218',
  inkMid: '#5c4a3a',
  inkLight: '#8a7a68',
  muted: '#9a8b7a',
  faint: '#b0a290',
  border: '#d6c9b8',
  borderLight: '#e2d8cc',
  terracotta: '#a35e40',
  terracottaDark: '#8b4c32',
  terracottaGlow: 'rgba(163,94,64,0.08)',
  dark: '#2c2218',
  darkMid: '#4a3d30',
  darkLight: '#6b5e50',
} as const

// Colours used beside the palette.
export const accents = {
  warning: '#c07058',
  warningTint: 'rgba(192,112,88,0.08)',
  saving: '#c4953a',
  writingBackground: '#f8f4ee',
  inactiveSwitch: '#a89882',
} as const

// Stacking levels of the whole-window layers.
export const layers = {
  dropOverlay: 999,
  bookGuide: 900,
  bookGuideConfirm: 950,
  dialog: 1000,
  toast: 1000,
  exportDialog: 1100,
  updateBanner: 1100,
  guard: 1200,
  // The page's own file chooser and message box: above every dialog that may open them.
  pageDialog: 1500,
  splash: 2000,
} as const

export const fonts = {
  ui: "'EB Garamond', Georgia, serif",
  display: "'Cormorant Garamond', serif",
  caps: "'Cormorant SC', serif",
  technical: "'Source Sans Pro', sans-serif",
} as const
