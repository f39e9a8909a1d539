import { useEffect, useRef, useState } from 'react'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { NotesCommitter, pastePlainText } from '../panels/notesCommit'
import { NOTES_PLACEHOLDER } from '../panels/ChapterSettingsTab'

export function NotesPanel() {
  const open = useUiStore((s) => s.notesPanelOpen)
  const chapter = useProjectStore(activeChapterOf)
  const id = chapter?.id
  const [text, setText] = useState(chapter?.notes ?? '')
  const committer = useRef<NotesCommitter | null>(null)
  committer.current ??= new NotesCommitter((cid, notes) => useProjectStore.getState().updateChapterNotes(cid, notes))
  const area = useRef<HTMLTextAreaElement>(null)
  // A change of chapter stores what waits for the previous one at once, then shows the new notes.
  useEffect(() => {
    committer.current!.flush()
    setText(id ? (useProjectStore.getState().chapters.find((c) => c.id === id)?.notes ?? '') : '')
  }, [id])
  if (!open || !chapter) return null
  const change = (next: string) => {
    setText(next)
    committer.current!.schedule(chapter.id, next)
  }
  return (
    <aside data-testid="notes-panel" style={{ width: 280, flexShrink: 0, background: uiPalette.parchmentDeep, borderLeft: `1px solid ${uiPalette.border}`, padding: 16, display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <span style={{ fontFamily: fonts.display, fontSize: 18, color: uiPalette.ink }}>Chapter Notes</span>
        <button type="button" title="Close (Ctrl+Shift+N)" onClick={() => useUiStore.getState().setNotesPanelOpen(false)} style={{ border: 'none', background: 'transparent', cursor: 'pointer', color: uiPalette.inkLight }}>
          ✕
        </button>
      </div>
      <textarea
        ref={area}
        aria-label="Chapter Notes"
        value={text}
        placeholder={NOTES_PLACEHOLDER}
        onChange={(e) => change(e.target.value)}
        onPaste={(e) => {
          e.preventDefault()
          const el = e.currentTarget
          const r = pastePlainText(el.value, el.selectionStart, el.selectionEnd, e.clipboardData.getData('text/plain'))
          change(r.text)
          requestAnimationFrame(() => area.current?.setSelectionRange(r.caret, r.caret))
        }}
        style={{ flex: 1, resize: 'none', border: 'none', outline: 'none', padding: 4, background: 'transparent', fontFamily: fonts.ui, fontSize: 14.5, color: uiPalette.ink, lineHeight: 1.5 }}
      />
    </aside>
  )
}
