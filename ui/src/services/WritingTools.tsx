import { forwardRef, useImperativeHandle, useState } from 'react'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'

export interface WritingToolsHandle {
  openGoalPopover(): void
}

// Writing mode's header line; the focus timer and daily goal arrive with the writing tools.
export const WritingToolsHeader = forwardRef<WritingToolsHandle>(function WritingToolsHeader(_props, ref) {
  const [goalOpen, setGoalOpen] = useState(false)
  const title = useProjectStore((s) => s.metadata.title)
  useImperativeHandle(ref, () => ({ openGoalPopover: () => setGoalOpen(true) }), [])
  return (
    <span style={{ position: 'relative' }}>
      <i>{title}</i>
      <span style={{ color: uiPalette.faint }}> · writing mode</span>
      {goalOpen && (
        <span
          role="dialog"
          aria-label="Daily goal"
          style={{ marginLeft: 12, fontSize: 13, color: uiPalette.faint }}
          onClick={() => setGoalOpen(false)}
        >
          Daily goals are not available in this version yet.
        </span>
      )}
    </span>
  )
})

export function NotesPanel() {
  const open = useUiStore((s) => s.notesPanelOpen)
  const chapter = useProjectStore(activeChapterOf)
  if (!open) return null
  return (
    <aside style={{ width: 280, flexShrink: 0, background: uiPalette.parchmentDeep, borderLeft: `1px solid ${uiPalette.border}`, padding: 16, display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ fontFamily: fonts.display, fontSize: 18, color: uiPalette.ink }}>Notes</div>
      {chapter ? (
        <textarea
          value={chapter.notes}
          onChange={(e) => useProjectStore.getState().updateChapterNotes(chapter.id, e.target.value)}
          placeholder="Notes on this chapter"
          style={{ flex: 1, resize: 'none', border: `1px solid ${uiPalette.border}`, borderRadius: 6, padding: 10, background: uiPalette.parchmentLight }}
        />
      ) : (
        <p style={{ color: uiPalette.muted }}>No chapter selected.</p>
      )}
      <button
        type="button"
        onClick={() => useUiStore.getState().setNotesPanelOpen(false)}
        style={{ alignSelf: 'flex-end', border: 'none', background: 'transparent', color: uiPalette.inkLight, cursor: 'pointer' }}
      >
        Close
      </button>
    </aside>
  )
}
