import { appWindow, invoke, updater } from '../bridge'
import type { UpdateInfo } from '../bridge'
import type { BookTheme } from '../model/types'
import { DROP_CAP_FALLBACK } from '../model/themes'
import type { Screen } from '../stores/uiStore'
import { useProjectStore } from '../stores/projectStore'
import { saveCurrentProject } from '../project/projectFiles'

export function titleForScreen(screen: Screen, bookTitle: string): string {
  switch (screen) {
    case 'welcome':
      return 'Folivra'
    case 'import':
      return 'Folivra — Import'
    case 'assembly':
      return 'Folivra — Book Structure'
    case 'editor':
      return `Folivra — ${bookTitle || 'Untitled Book'}`
  }
}

// Writes the book typography properties that the chapter text and the previews read. A theme
// without a drop cap leaves the drop-cap properties as they were.
export function applyThemeVariables(theme: BookTheme, root: HTMLElement = document.documentElement): void {
  const set = (name: string, value: string) => root.style.setProperty(name, value)
  set('--book-body-family', theme.body.family)
  set('--book-body-size', `${theme.body.size}px`)
  set('--book-body-line-height', String(theme.body.lineHeight))
  set('--book-paragraph-indent', theme.paragraph.indent)
  set('--book-paragraph-spacing', theme.paragraph.spacing)
  if (theme.dropCap.enabled) {
    set('--book-dropcap-family', theme.dropCap.family ?? theme.heading.family)
    set('--book-dropcap-size', `${theme.dropCap.size ?? DROP_CAP_FALLBACK.size}px`)
    set('--book-dropcap-color', theme.dropCap.color ?? DROP_CAP_FALLBACK.color)
  }
}

// "Later" holds for the rest of the run.
let updateDismissed = false
export function dismissUpdate(): void {
  updateDismissed = true
}

export async function checkForUpdate(): Promise<UpdateInfo | null> {
  if (updateDismissed) return null
  try {
    return await updater.check()
  } catch {
    return null
  }
}

// The banner's installation after the author said Yes: save what can be saved, allow the
// window to close, then hand over to the installer. Rejects when the installation failed.
export async function installUpdate(update: UpdateInfo): Promise<void> {
  try {
    const p = useProjectStore.getState()
    if (p.hasUnsavedChanges && p.filePath) await saveCurrentProject({ force: true })
    await invoke('prepare_update_install')
    await update.downloadAndInstall()
  } catch (error) {
    console.error('[updater] downloadAndInstall failed:', error)
    await invoke('cancel_update_install').catch(() => undefined)
    throw error
  }
}

export function destroyWindow(area: string): void {
  appWindow.destroy().catch((error) => console.error(`[${area}] destroy failed:`, error))
}
