import { useEffect, useRef } from 'react'
import type { ReactNode } from 'react'
import type { Editor } from '@tiptap/core'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import type { PreviewMode, RightPanelTab } from '../stores/uiStore'
import { useUiStore } from '../stores/uiStore'
import { useThemeStore } from '../stores/themeStore'
import { activeThemeOf } from '../model/themes'
import { useChapterEditor } from '../editor/useChapterEditor'
import { Toolbar } from '../editor/Toolbar'
import { accents, fonts, uiPalette } from '../styles/palette'
import { ChapterSidebar } from './ChapterSidebar'
import { WritingRail } from './WritingRail'
import { OutlineDialog } from './OutlineDialog'
import { WritingSurface } from './WritingSurface'
import { PencilIcon, PenIcon } from './icons'
import { BookGuide } from '../services/BookGuide'
import { Preview } from '../previews/Previews'
import { NotesPanel, WritingToolsHeader } from '../services/WritingTools'
import type { WritingToolsHandle } from '../services/WritingTools'
import { SidePanelTab } from '../panels/SidePanelTab'

const isMod = (e: KeyboardEvent) => e.ctrlKey || e.metaKey

export function dialogOpenOf(s: {
  outlineOpen: boolean
  aiModal: unknown
  exportModalOpen: boolean
  publishModalOpen: boolean
  bookGuideOpen: boolean
}): boolean {
  return s.outlineOpen || s.aiModal !== null || s.exportModalOpen || s.publishModalOpen || s.bookGuideOpen
}

// Moves the selection to the live chapter `step` places away; nothing at either end.
export function moveActiveChapter(step: -1 | 1): void {
  const p = useProjectStore.getState()
  const live = p.chapters.filter((c) => !c.trashed)
  const index = live.findIndex((c) => c.id === p.activeChapterId)
  if (index < 0) return
  const next = live[index + step]
  if (next) p.setActiveChapter(next.id)
}

const togglePreview = (mode: PreviewMode) => {
  const ui = useUiStore.getState()
  ui.setPreviewMode(ui.previewMode === mode ? 'none' : mode)
}

// The editor screen's window-level chords, first match wins. Returns whether one matched.
export function handleEditorKey(
  e: KeyboardEvent,
  editor: Editor | null,
  openGoalPopover: () => void,
): boolean {
  const ui = useUiStore.getState()
  const writing = ui.previewMode === 'write'
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key
  const inEditor = e.target instanceof Element && !!e.target.closest('.folivra-editor')
  if (isMod(e) && e.shiftKey) {
    switch (key) {
      case 'p':
        togglePreview('print')
        return true
      case 'k':
        // Inside the text the chord is small capitals, which the editor itself applies.
        if (inEditor) return false
        togglePreview('kindle')
        return true
      case 'w':
        togglePreview('write')
        return true
      case 'o':
        ui.openOutline()
        return true
      case 'n':
        if (!writing) return false
        ui.toggleNotesPanel()
        return true
      case 'g':
        if (!writing) return false
        openGoalPopover()
        return true
    }
  }
  if (isMod(e) && !e.shiftKey && key === 'Enter' && writing && editor && !editor.isDestroyed) {
    editor.chain().focus().setSceneBreak().run()
    return true
  }
  if (isMod(e) && writing && (key === 'ArrowUp' || key === 'ArrowDown')) {
    moveActiveChapter(key === 'ArrowUp' ? -1 : 1)
    return true
  }
  if (key === 'Escape' && ui.previewMode !== 'none' && !dialogOpenOf(ui)) {
    ui.setPreviewMode('none')
    return true
  }
  return false
}

export function EditorScreen() {
  const editor = useChapterEditor()
  const previewMode = useUiStore((s) => s.previewMode)
  const rightPanelVisible = useUiStore((s) => s.rightPanelVisible)
  const bookGuideOpen = useUiStore((s) => s.bookGuideOpen)
  const dialogOpen = useUiStore(dialogOpenOf)
  const tools = useRef<WritingToolsHandle | null>(null)
  const preview = previewMode === 'print' || previewMode === 'kindle'
  const writing = previewMode === 'write'

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (handleEditorKey(e, editor, () => tools.current?.openGoalPopover())) e.preventDefault()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [previewMode, editor, dialogOpen])

  // Leaving writing mode closes the notes panel, so it starts closed the next time.
  useEffect(() => {
    if (!writing) useUiStore.getState().setNotesPanelOpen(false)
  }, [writing])

  return (
    <div
      data-testid="editor-screen"
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        flexDirection: 'column',
        background: writing ? accents.writingBackground : uiPalette.parchment,
        transition: 'background 0.25s',
      }}
    >
      <EditorHeader writing={writing} toolsRef={tools} />
      {previewMode === 'none' && <Toolbar editor={editor} />}
      <div style={{ flex: 1, display: 'flex', minHeight: 0 }}>
        {writing ? <WritingRail /> : <ChapterSidebar />}
        {preview ? <Preview mode={previewMode} /> : <WritingSurface editor={editor} writing={writing} />}
        {writing && <NotesPanel />}
        {previewMode === 'none' && rightPanelVisible && <RightPanel />}
      </div>
      <StatusBar />
      {bookGuideOpen && <BookGuide />}
      <OutlineDialog />
    </div>
  )
}

function EditorHeader({ writing, toolsRef }: { writing: boolean; toolsRef: React.MutableRefObject<WritingToolsHandle | null> }) {
  const metadata = useProjectStore((s) => s.metadata)
  const goHome = () => {
    if (useProjectStore.getState().hasUnsavedChanges) {
      useUiStore.getState().requestUnsavedConfirm({ kind: 'navigate', screen: 'welcome' })
    } else {
      useUiStore.getState().setScreen('welcome')
    }
  }
  return (
    <header
      style={{
        height: 52,
        flexShrink: 0,
        background: uiPalette.dark,
        color: uiPalette.parchmentLight,
        display: 'flex',
        alignItems: 'center',
        gap: 20,
        padding: '0 20px',
      }}
    >
      <button
        type="button"
        title="Back to Home"
        onClick={goHome}
        style={{ border: 'none', background: 'transparent', fontFamily: fonts.caps, fontSize: 18, letterSpacing: '0.3em', cursor: 'pointer', color: uiPalette.parchmentLight, padding: 0 }}
      >
        FOLIVRA
      </button>
      <span style={{ width: 1, height: 22, background: uiPalette.darkLight }} />
      <div style={{ flex: 1, minWidth: 0, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', fontSize: 15 }}>
        {writing ? (
          <WritingToolsHeader ref={toolsRef} />
        ) : (
          <span data-testid="book-line">
            <i>{metadata.title}</i>
            {metadata.subtitle ? (
              <>
                {' · '}
                <i>{metadata.subtitle}</i>
              </>
            ) : null}
            {metadata.author ? <span style={{ color: uiPalette.faint }}>{` — ${metadata.author}`}</span> : null}
          </span>
        )}
      </div>
      <ModeSwitch />
      <button
        type="button"
        onClick={() => useUiStore.getState().openPublishModal()}
        style={{ border: `1px solid ${uiPalette.darkLight}`, background: 'transparent', color: uiPalette.parchmentLight, borderRadius: 5, padding: '5px 14px', cursor: 'pointer', fontSize: 14 }}
      >
        Publish
      </button>
      <button
        type="button"
        onClick={() => useUiStore.getState().openExportModal()}
        style={{ border: 'none', background: uiPalette.terracotta, color: '#fff', borderRadius: 5, padding: '6px 16px', cursor: 'pointer', fontSize: 14 }}
      >
        Export
      </button>
    </header>
  )
}

const MODES: { label: string; mode: PreviewMode; tooltip: string; icon?: ReactNode }[] = [
  { label: 'Edit', mode: 'none', tooltip: 'Editor (Esc)', icon: <PencilIcon size={13} /> },
  { label: 'Kindle', mode: 'kindle', tooltip: 'Kindle Preview (Ctrl+Shift+K)' },
  { label: 'Print', mode: 'print', tooltip: 'Print Preview (Ctrl+Shift+P)' },
  { label: 'Write', mode: 'write', tooltip: 'Writing Mode (Ctrl+Shift+W)', icon: <PenIcon size={13} /> },
]

function ModeSwitch() {
  const previewMode = useUiStore((s) => s.previewMode)
  return (
    <div role="group" aria-label="View" style={{ display: 'flex', gap: 4 }}>
      {MODES.map((m) => {
        const active = m.mode === previewMode
        return (
          <button
            key={m.mode}
            type="button"
            title={m.tooltip}
            aria-pressed={active}
            onClick={() => useUiStore.getState().setPreviewMode(m.mode)}
            style={{
              display: 'inline-flex',
              alignItems: 'center',
              gap: 5,
              padding: '4px 10px',
              borderRadius: 5,
              fontSize: 13,
              cursor: 'pointer',
              background: active ? 'rgba(163,94,64,0.18)' : 'transparent',
              border: `1px solid ${active ? uiPalette.terracotta : 'rgba(255,255,255,0.12)'}`,
              color: active ? uiPalette.parchment : accents.inactiveSwitch,
            }}
          >
            {m.icon}
            {m.label}
          </button>
        )
      })}
    </div>
  )
}

const TABS: { tab: RightPanelTab; label: string }[] = [
  { tab: 'theme', label: 'Theme' },
  { tab: 'chapter', label: 'Chapter' },
  { tab: 'metadata', label: 'Metadata' },
  { tab: 'ai', label: 'Folivri' },
]

function RightPanel() {
  const tab = useUiStore((s) => s.rightPanelTab)
  return (
    <aside
      data-testid="right-panel"
      style={{ width: 280, flexShrink: 0, background: uiPalette.parchmentDeep, borderLeft: `1px solid ${uiPalette.border}`, display: 'flex', flexDirection: 'column' }}
    >
      <div style={{ display: 'flex', borderBottom: `1px solid ${uiPalette.border}` }}>
        {TABS.map((t) => {
          const active = t.tab === tab
          return (
            <button
              key={t.tab}
              type="button"
              onClick={() => useUiStore.getState().setRightPanelTab(t.tab)}
              style={{
                flex: 1,
                padding: '10px 0 8px',
                border: 'none',
                borderBottom: `2px solid ${active ? uiPalette.terracotta : 'transparent'}`,
                background: 'transparent',
                color: active ? uiPalette.ink : uiPalette.inkLight,
                fontWeight: active ? 500 : 400,
                fontSize: 13.5,
                cursor: 'pointer',
              }}
            >
              {t.label}
            </button>
          )
        })}
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: 16 }}>
        <SidePanelTab tab={tab} />
      </div>
    </aside>
  )
}

export function saveStatusLabel(s: { saveStatus: string; filePath: string | null; hasUnsavedChanges: boolean }): { text: string; color: string } {
  if (s.saveStatus === 'saving') return { text: 'Saving…', color: accents.saving }
  if (s.saveStatus === 'error') return { text: 'Save failed', color: accents.warning }
  if (s.filePath && s.hasUnsavedChanges) return { text: 'Editing…', color: uiPalette.terracotta }
  if (s.filePath) return { text: 'Saved', color: uiPalette.faint }
  return { text: 'Not saved to disk', color: uiPalette.muted }
}

function StatusBar() {
  const chapterWords = useProjectStore((s) => activeChapterOf(s)?.wordCount ?? 0)
  const total = useProjectStore((s) => s.chapters.reduce((sum, c) => (c.trashed ? sum : sum + (c.wordCount || 0)), 0))
  const saveStatus = useProjectStore((s) => s.saveStatus)
  const filePath = useProjectStore((s) => s.filePath)
  const hasUnsavedChanges = useProjectStore((s) => s.hasUnsavedChanges)
  const themeName = useThemeStore((s) => activeThemeOf(s).name)
  const label = saveStatusLabel({ saveStatus, filePath, hasUnsavedChanges })
  return (
    <footer
      style={{
        height: 30,
        flexShrink: 0,
        background: uiPalette.parchmentDeep,
        borderTop: `1px solid ${uiPalette.borderLight}`,
        display: 'flex',
        alignItems: 'center',
        gap: 16,
        padding: '0 16px',
        fontSize: 11.5,
        color: uiPalette.muted,
      }}
    >
      <span data-testid="word-counts">
        {chapterWords.toLocaleString()} words in chapter · {total.toLocaleString()} total
      </span>
      <span style={{ flex: 1 }} />
      {filePath && (
        <button
          type="button"
          title="Restore a previous version of this project"
          onClick={() => useUiStore.getState().openRestoreModal()}
          style={{ border: 'none', background: 'transparent', color: uiPalette.terracotta, textDecoration: 'underline', cursor: 'pointer', fontSize: 11.5, padding: 0 }}
        >
          Version history
        </button>
      )}
      <span data-testid="save-status" style={{ fontStyle: 'italic', color: label.color }}>
        {label.text}
      </span>
      <span style={{ color: uiPalette.faint }}>Theme: {themeName}</span>
    </footer>
  )
}
