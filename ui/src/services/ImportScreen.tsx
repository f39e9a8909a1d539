import { useEffect, useRef } from 'react'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'

export const ONLY_DOCX =
  'Only .docx import is supported in this version. Support for .epub, .odt, .txt, and .md is coming soon.'

function importFile(file: File): void {
  if (!file.name.toLowerCase().endsWith('.docx')) {
    useUiStore.getState().showToast(ONLY_DOCX)
    return
  }
  useUiStore.getState().showToast('Manuscript import is not available in this version yet.')
}

// The manuscript import screen at its file step.
export function ImportScreen() {
  const pending = useUiStore((s) => s.pendingImportFile)
  const picker = useRef<HTMLInputElement>(null)

  useEffect(() => {
    if (!pending) return
    useUiStore.getState().setPendingImportFile(null)
    importFile(pending)
  }, [pending])

  return (
    <div
      data-testid="import-screen"
      style={{ position: 'fixed', inset: 0, background: uiPalette.parchment, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 18 }}
    >
      <h1 style={{ fontFamily: fonts.display, fontWeight: 400, fontSize: 32, margin: 0, color: uiPalette.ink }}>Import Manuscript</h1>
      <p style={{ color: uiPalette.inkLight, margin: 0 }}>Choose a .docx file to bring your chapters in.</p>
      <div style={{ display: 'flex', gap: 12 }}>
        <button
          type="button"
          onClick={() => {
            useUiStore.getState().setPendingImportFile(null)
            useUiStore.getState().setScreen('welcome')
          }}
          style={{ border: `1px solid ${uiPalette.border}`, background: 'transparent', borderRadius: 6, padding: '8px 16px', cursor: 'pointer' }}
        >
          Back
        </button>
        <button
          type="button"
          onClick={() => picker.current?.click()}
          style={{ border: 'none', background: uiPalette.terracotta, color: '#fff', borderRadius: 6, padding: '8px 16px', cursor: 'pointer' }}
        >
          Choose File
        </button>
      </div>
      <input
        ref={picker}
        type="file"
        accept=".docx"
        style={{ display: 'none' }}
        onChange={(e) => {
          const file = e.target.files?.[0]
          if (file) importFile(file)
          e.target.value = ''
        }}
      />
    </div>
  )
}
