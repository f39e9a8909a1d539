import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'

export { WritingToolsHeader } from '../writing/WritingHeader'
export type { WritingToolsHandle } from '../writing/WritingHeader'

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
