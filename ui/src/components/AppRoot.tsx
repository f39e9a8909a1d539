import { useCallback, useEffect, useState } from 'react'
import { appWindow, listen } from '../bridge'
import type { UpdateInfo } from '../bridge'
import { activeThemeOf } from '../model/themes'
import { useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { useUiStore } from '../stores/uiStore'
import { isSaveInProgress, saveCurrentProject } from '../project/projectFiles'
import { reportLeftChanges } from '../project/leftChanges'
import { handOverStoredTyping, keepDraftAsThePageGoes, recoverDrafts, startKeepingDrafts } from '../project/drafts'
import { sendKeptStateNow } from '../settings/keptState'
import { flushEditorContent } from '../editor/pendingContent'
import { applyThemeVariables, checkForUpdate, destroyWindow, dismissUpdate, titleForScreen } from './appShell'
import { SplashScreen } from './SplashScreen'
import { ToastView } from './ToastView'
import { UpdateBanner } from './UpdateBanner'
import { WelcomeScreen } from './WelcomeScreen'
import { EditorScreen } from './EditorScreen'
import { UnsavedChangesModal } from './UnsavedChangesModal'
import { SaveConflictModal } from './SaveConflictModal'
import { DraftOfferModal } from './DraftOfferModal'
import { BackEndWarning } from './BackEndWarning'
import { VersionHistoryModal } from './VersionHistoryModal'
import { PageDialogHost } from './PageDialogs'
import { ImportScreen } from '../services/ImportScreen'
import { BookGuide } from '../services/BookGuide'
import { ExportModal } from '../services/ExportModal'
import { PublishModal } from '../publish/PublishModal'
import { AssistantModals } from '../assistant/AssistantModals'

export const AUTO_SAVE_INTERVAL_MS = 60_000
export const UPDATE_CHECK_DELAY_MS = 4_000

export function isSaveChord(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's'
}

// Closing or reloading the page with unsaved changes asks first (the browser's own question);
// a project with a file starts saving at once, so it is saved while the question is shown.
function onBeforeUnload(e: BeforeUnloadEvent): void {
  flushEditorContent()
  const p = useProjectStore.getState()
  if (!p.hasUnsavedChanges) return
  if (p.filePath && !isSaveInProgress()) void saveCurrentProject()
  e.preventDefault()
  e.returnValue = ''
}

// The page goes away: what is unsaved in a project with a file is sent while it still can be,
// as this page's draft and, unless a save is already on its way, as a save; the next start finds
// out whether the save reached the file. A project without a file was let go when the page
// asked; a saved one leaves no draft.
function onPageHide(): void {
  sendKeptStateNow()
  flushEditorContent()
  const p = useProjectStore.getState()
  keepDraftAsThePageGoes()
  if (p.hasUnsavedChanges && p.filePath && !isSaveInProgress()) void saveCurrentProject({ leaving: true })
}

function onCloseRequested(): void {
  // Read at the moment the request arrives, not from a copy taken earlier.
  if (useProjectStore.getState().hasUnsavedChanges) {
    useUiStore.getState().requestUnsavedConfirm({ kind: 'close-window' })
  } else {
    destroyWindow('close-requested')
  }
}

export function AppRoot() {
  const screen = useUiStore((s) => s.screen)
  const bookTitle = useProjectStore((s) => s.metadata.title)
  const theme = useThemeStore(activeThemeOf)
  const [splashDone, setSplashDone] = useState(false)
  const [update, setUpdate] = useState<UpdateInfo | null>(null)

  useEffect(() => {
    appWindow.setTitle(titleForScreen(screen, bookTitle)).catch((error) => console.error('[title] setTitle failed', error))
  }, [screen, bookTitle])

  useEffect(() => applyThemeVariables(theme), [theme])

  useEffect(() => {
    let mounted = true

    const onKey = (e: KeyboardEvent) => {
      if (!isSaveChord(e) || useUiStore.getState().screen !== 'editor') return
      e.preventDefault()
      void saveCurrentProject({ showError: true, force: true })
    }
    window.addEventListener('keydown', onKey)
    window.addEventListener('beforeunload', onBeforeUnload)
    window.addEventListener('pagehide', onPageHide)
    const stopDrafts = startKeepingDrafts()

    const autoSave = setInterval(() => {
      const p = useProjectStore.getState()
      if (p.hasUnsavedChanges && p.filePath && !isSaveInProgress()) void saveCurrentProject()
    }, AUTO_SAVE_INTERVAL_MS)

    const updateTimer = setTimeout(async () => {
      const offered = await checkForUpdate()
      if (mounted && offered) setUpdate(offered)
    }, UPDATE_CHECK_DELAY_MS)

    let unlisten: (() => void) | null = null
    listen('folivra:close-requested', onCloseRequested)
      .then((stop) => {
        if (mounted) unlisten = stop
        else stop()
      })
      .catch((error) => console.error('close-requested listener registration failed', error))

    return () => {
      mounted = false
      window.removeEventListener('keydown', onKey)
      window.removeEventListener('beforeunload', onBeforeUnload)
      window.removeEventListener('pagehide', onPageHide)
      stopDrafts()
      clearInterval(autoSave)
      clearTimeout(updateTimer)
      unlisten?.()
    }
  }, [])

  const finishSplash = useCallback(() => setSplashDone(true), [])

  // Changes a closed page left behind are reported once the page's own dialogs are up.
  useEffect(() => {
    if (!splashDone) return
    void reportLeftChanges().then(handOverStoredTyping).then(recoverDrafts)
  }, [splashDone])

  return (
    <>
      {screen === 'welcome' && <WelcomeScreen />}
      {screen === 'import' && <ImportScreen />}
      {screen === 'assembly' && <BookGuide />}
      {screen === 'editor' && <EditorScreen />}
      <ExportModal />
      <AssistantModals />
      <PublishModal />
      <UnsavedChangesModal />
      <SaveConflictModal />
      <DraftOfferModal />
      <VersionHistoryModal />
      <PageDialogHost />
      <ToastView />
      <BackEndWarning />
      {update && (
        <UpdateBanner
          update={update}
          onLater={() => {
            dismissUpdate()
            setUpdate(null)
          }}
        />
      )}
      {!splashDone && <SplashScreen onDone={finishSplash} />}
    </>
  )
}
