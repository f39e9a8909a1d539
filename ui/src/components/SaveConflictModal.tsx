import { useEffect, useState } from 'react'
import { useUiStore } from '../stores/uiStore'
import { loadProjectFile, saveCurrentProject } from '../project/projectFiles'
import { accents, uiPalette } from '../styles/palette'
import { GuardModal, WarningHeading, primaryButton, secondaryButton } from './Modal'

type Choice = 'copy' | 'overwrite' | 'reload'

// A save found the project file changed by another window or program since this window opened
// or saved it. Nothing was written; the author decides what happens to the two versions.
export function SaveConflictModal() {
  const conflict = useUiStore((s) => s.saveConflict)
  const [busy, setBusy] = useState<Choice | null>(null)

  const run = async (choice: Choice) => {
    if (!conflict || busy) return
    setBusy(choice)
    let done: boolean
    if (choice === 'copy') done = await saveCurrentProject({ showError: true, force: true, asCopy: true })
    else if (choice === 'overwrite') done = await saveCurrentProject({ showError: true, force: true, overwrite: true })
    else done = await loadProjectFile(conflict.path)
    setBusy(null)
    if (done) useUiStore.getState().setSaveConflict(null)
  }

  const cancel = () => {
    if (!busy) useUiStore.getState().setSaveConflict(null)
  }

  useEffect(() => {
    if (!conflict) return
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault()
        cancel()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  })

  if (!conflict) return null
  const disabled = busy !== null
  return (
    <GuardModal width={480} label="Project changed elsewhere">
      <WarningHeading title="Project changed elsewhere">
        This project was saved from another window or program since you opened it here, so your changes were not
        saved. Save them as a copy, overwrite the other version, or reload it and drop the changes made here.
      </WarningHeading>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10, marginTop: 24, flexWrap: 'wrap' }}>
        <button type="button" disabled={disabled} onClick={cancel} style={secondaryButton(uiPalette.inkLight, disabled)}>
          Cancel
        </button>
        <button type="button" disabled={disabled} onClick={() => run('reload')} style={secondaryButton(accents.warning, disabled)}>
          {busy === 'reload' ? 'Reloading…' : 'Reload'}
        </button>
        <button type="button" disabled={disabled} onClick={() => run('overwrite')} style={secondaryButton(accents.warning, disabled)}>
          {busy === 'overwrite' ? 'Saving…' : 'Overwrite'}
        </button>
        <button type="button" disabled={disabled} onClick={() => run('copy')} style={primaryButton(disabled)}>
          {busy === 'copy' ? 'Saving…' : 'Save as a Copy…'}
        </button>
      </div>
    </GuardModal>
  )
}
