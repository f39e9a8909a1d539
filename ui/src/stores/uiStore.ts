import { create } from 'zustand'

export type Screen = 'welcome' | 'import' | 'assembly' | 'editor'
export type RightPanelTab = 'theme' | 'chapter' | 'metadata' | 'ai'
export type PreviewMode = 'none' | 'print' | 'kindle' | 'write'
export type AiModal = 'description' | 'blurb' | 'keywords' | 'review'
export type PublishTab = 'kdp-ebook' | 'kdp-paperback' | 'd2d' | 'ingramspark' | 'goodreads'
export type ScrollAnchor = 'metadata-top' | 'metadata-cover'

// What a caller wants exported when it opens the export dialog (the publishing helper's fix
// links name the file their platform needs); the dialog may preselect it.
export type ExportRequest = { format: 'epub'; variant: 'kdp' | 'd2d' } | { format: 'pdf'; target: 'kdp-paperback' | 'ingramspark' | 'digital-pdf' }

// A draft that a page gone before this one left in the back end (list_drafts), with the file
// it goes with as that file is now.
export interface LeftDraft {
  page: string
  path: string | null
  title: string
  savedAt: number
  baseStamp: string
  earlierRun: boolean
  fileStamp: string | null
  fileModified: number | null
  // The parts of the book the draft cannot give back, by name (none for nearly every draft).
  lacks?: string[]
}

export interface ToastMessage {
  id: number
  message: string
}

export type UnsavedIntent = { kind: 'navigate'; screen: Screen } | { kind: 'close-window' }

export interface UiData {
  screen: Screen
  rightPanelVisible: boolean
  rightPanelTab: RightPanelTab
  previewMode: PreviewMode
  bookGuideOpen: boolean
  exportModalOpen: boolean
  // Set by openExportModal(request); null when the dialog was opened without one.
  exportModalRequest: ExportRequest | null
  outlineOpen: boolean
  notesPanelOpen: boolean
  writingSidebarExpanded: boolean
  aiModal: AiModal | null
  publishModalOpen: boolean
  restoreModalOpen: boolean
  publishTab: PublishTab
  pendingScrollAnchor: ScrollAnchor | null
  toast: ToastMessage | null
  pendingImportFile: File | null
  unsavedIntent: UnsavedIntent | null
  // Set when a save found the file changed by another window or program: the author chooses.
  saveConflict: { path: string } | null
  // Typing a page left unsaved, newer than its file, offered one at a time.
  draftOffers: LeftDraft[]
  // Why the back end is not keeping the typing since the last save (a full drafts store, say),
  // shown until it keeps it again; null while it does.
  typingNotKept: string | null
  // The typing the back end could not be handed (it does not answer) could not be kept in the
  // page's storage either: it is only in this page.
  typingOnlyInPage: boolean
}

export interface UiActions {
  setScreen(screen: Screen): void
  toggleRightPanel(): void
  setRightPanelTab(tab: RightPanelTab): void
  setPreviewMode(mode: PreviewMode): void
  openBookGuide(): void
  closeBookGuide(): void
  openExportModal(request?: ExportRequest): void
  closeExportModal(): void
  openOutline(): void
  closeOutline(): void
  toggleNotesPanel(): void
  setNotesPanelOpen(open: boolean): void
  setWritingSidebarExpanded(expanded: boolean): void
  openAiModal(kind: AiModal): void
  closeAiModal(): void
  openPublishModal(tab?: PublishTab): void
  closePublishModal(): void
  openRestoreModal(): void
  closeRestoreModal(): void
  setPublishTab(tab: PublishTab): void
  setPendingScrollAnchor(anchor: ScrollAnchor): void
  clearPendingScrollAnchor(): void
  showToast(message: string): void
  dismissToast(): void
  setPendingImportFile(file: File | null): void
  requestUnsavedConfirm(intent: UnsavedIntent): void
  dismissUnsavedModal(): void
  setSaveConflict(conflict: { path: string } | null): void
  offerDraft(draft: LeftDraft): void
  settleDraftOffer(page: string): void
  setTypingNotKept(reason: string | null): void
  setTypingOnlyInPage(only: boolean): void
}

export type UiState = UiData & UiActions

function initialData(): UiData {
  return {
    screen: 'welcome',
    rightPanelVisible: true,
    rightPanelTab: 'theme',
    previewMode: 'none',
    bookGuideOpen: false,
    exportModalOpen: false,
    exportModalRequest: null,
    outlineOpen: false,
    notesPanelOpen: false,
    writingSidebarExpanded: false,
    aiModal: null,
    publishModalOpen: false,
    restoreModalOpen: false,
    publishTab: 'kdp-ebook',
    pendingScrollAnchor: null,
    toast: null,
    pendingImportFile: null,
    unsavedIntent: null,
    saveConflict: null,
    draftOffers: [],
    typingNotKept: null,
    typingOnlyInPage: false,
  }
}

// Toast ids grow across the whole run, so a repeated text still counts as a new toast.
let lastToastId = 0

export const useUiStore = create<UiState>()((set, get) => ({
  ...initialData(),
  setScreen: (screen) => set({ screen }),
  toggleRightPanel: () => set({ rightPanelVisible: !get().rightPanelVisible }),
  setRightPanelTab: (rightPanelTab) => set({ rightPanelTab }),
  setPreviewMode: (previewMode) => set({ previewMode }),
  openBookGuide: () => set({ bookGuideOpen: true }),
  closeBookGuide: () => set(get().screen === 'assembly' ? { bookGuideOpen: false, screen: 'editor' } : { bookGuideOpen: false }),
  openExportModal: (request) => set({ exportModalOpen: true, exportModalRequest: request ?? null }),
  closeExportModal: () => set({ exportModalOpen: false }),
  openOutline: () => set({ outlineOpen: true }),
  closeOutline: () => set({ outlineOpen: false }),
  toggleNotesPanel: () => set({ notesPanelOpen: !get().notesPanelOpen }),
  setNotesPanelOpen: (notesPanelOpen) => set({ notesPanelOpen }),
  setWritingSidebarExpanded: (writingSidebarExpanded) => set({ writingSidebarExpanded }),
  openAiModal: (aiModal) => set({ aiModal }),
  closeAiModal: () => set({ aiModal: null }),
  openPublishModal: (tab) => set(tab ? { publishModalOpen: true, publishTab: tab } : { publishModalOpen: true }),
  closePublishModal: () => set({ publishModalOpen: false }),
  openRestoreModal: () => set({ restoreModalOpen: true }),
  closeRestoreModal: () => set({ restoreModalOpen: false }),
  setPublishTab: (publishTab) => set({ publishTab }),
  setPendingScrollAnchor: (pendingScrollAnchor) => set({ pendingScrollAnchor }),
  clearPendingScrollAnchor: () => set({ pendingScrollAnchor: null }),
  showToast: (message) => set({ toast: { id: ++lastToastId, message } }),
  dismissToast: () => set({ toast: null }),
  setPendingImportFile: (pendingImportFile) => set({ pendingImportFile }),
  requestUnsavedConfirm: (unsavedIntent) => set({ unsavedIntent }),
  dismissUnsavedModal: () => set({ unsavedIntent: null }),
  setSaveConflict: (saveConflict) => set({ saveConflict }),
  offerDraft: (draft) =>
    set((s) => (s.draftOffers.some((d) => d.page === draft.page) ? s : { draftOffers: [...s.draftOffers, draft] })),
  settleDraftOffer: (page) => set((s) => ({ draftOffers: s.draftOffers.filter((d) => d.page !== page) })),
  setTypingNotKept: (reason) => set((s) => (s.typingNotKept === reason ? s : { typingNotKept: reason })),
  setTypingOnlyInPage: (only) => set((s) => (s.typingOnlyInPage === only ? s : { typingOnlyInPage: only })),
}))

export const uiStore = useUiStore

export const showToast = (message: string): void => useUiStore.getState().showToast(message)

export function resetUiStore(): void {
  useUiStore.setState(initialData())
}
