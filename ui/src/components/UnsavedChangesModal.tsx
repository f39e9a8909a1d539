import { useEffect, useState } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import type { UnsavedIntent } from '../stores/uiStore'
import { saveCurrentProject } from '../project/projectFiles'
import { accents, uiPalette } from '../styles/palette'
import { destroyWindow } from './appShell'
import { GuardModal, WarningHeading, primaryButton, secondaryButton } from './Modal'

export const CLOSE_DELAY_MS = 150

function carryOut(intent: UnsavedIntent): void {
  if (intent.kind === 'navigate') {
    useUiStore.getState().setScreen(intent.screen)
  } else {
    setTimeout(() => destroyWindow('unsaved-modal'), CLOSE_DELAY_MS)
  }
}

export function UnsavedChangesModal() {
  const intent = useUiStore((s) => s.unsavedIntent)
  const hasPath = useProjectStore((s) => s.filePath !== null)
  const [saving, setSaving] = useState(false)

  const finish = (current: UnsavedIntent) => {
    useUiStore.getState().dismissUnsavedModal()
    carryOut(current)
  }

  const save = async () => {
    if (!intent || saving) return
    setSaving(true)
    let ok = await saveCurrentProject({ showError: true, force: true })
    // A keystroke that reached the text while the file was written is saved too before leaving.
    if (ok && useProjectStore.getState().hasUnsavedChanges) ok = await saveCurrentProject({ showError: true, force: true })
    setSaving(false)
    if (!ok) return
    useProjectStore.setState({ hasUnsavedChanges: false, saveStatus: 'saved' })
    finish(intent)
  }

  const dontSave = () => {
    if (!intent || saving) return
    useProjectStore.setState({ hasUnsavedChanges: false })
    finish(intent)
  }

  const cancel = () => {
    if (saving) return
    useUiStore.getState().dismissUnsavedModal()
  }

  useEffect(() => {
    if (!intent) return
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !saving) {
        e.preventDefault()
        useUiStore.getState().dismissUnsavedModal()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [intent, saving])

  if (!intent) return null
  return (
    <GuardModal width={420} label="Unsaved changes">
      <WarningHeading title="Unsaved changes">
        Your project has unsaved changes. Would you like to save before leaving?
      </WarningHeading>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10, marginTop: 24 }}>
        <button type="button" disabled={saving} onClick={dontSave} style={secondaryButton(accents.warning, saving)}>
          Don't Save
        </button>
        <button type="button" disabled={saving} onClick={cancel} style={secondaryButton(uiPalette.inkLight, saving)}>
          Cancel
        </button>
        <button type="button" disabled={saving} onClick={save} style={primaryButton(saving)}>
          {saving ? 'Saving…' : hasPath ? 'Save' : 'Save As…'}
        </button>
      </div>
    </GuardModal>
  )
}
