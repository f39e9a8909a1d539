import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import type { ClipboardEvent } from 'react'
import type { ChapterRecord, ChapterStatus, ChapterType, StartPage } from '../model/types'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { STATUS, capitalized } from '../components/chapterStatus'
import { uiPalette } from '../styles/palette'
import { FieldLabel, PanelSectionTitle, ToggleRow, panelFieldStyle } from './widgets'
import { NotesCommitter, pastePlainText } from './notesCommit'

export const TYPE_OPTIONS: readonly { value: ChapterType; label: string }[] = [
  { value: 'body', label: 'Body — Chapter' },
  { value: 'front', label: 'Front Matter' },
  { value: 'back', label: 'Back Matter' },
]

export const START_PAGE_OPTIONS: readonly { value: StartPage; label: string }[] = [
  { value: 'recto', label: 'Recto (right)' },
  { value: 'any', label: 'Any page' },
  { value: 'verso', label: 'Verso (left)' },
]

export const statusColors: Record<ChapterStatus, string> = {
  draft: STATUS.draft.color,
  revised: STATUS.revised.color,
  final: STATUS.final.color,
}

// A blank subtitle means none.
export const subtitleValue = (text: string): string | null => (text.trim() ? text : null)

export const NOTES_PLACEHOLDER = 'Planning notes, reminders, research…'

// A text area one line high that grows with its text up to `max` px, then scrolls.
function GrowingField({ value, onChange, ariaLabel }: { value: string; onChange: (t: string) => void; ariaLabel: string }) {
  const ref = useRef<HTMLTextAreaElement>(null)
  useLayoutEffect(() => {
    const el = ref.current
    if (!el) return
    el.style.height = 'auto'
    el.style.height = `${Math.min(240, el.scrollHeight + 2)}px`
  }, [value])
  return (
    <textarea
      ref={ref}
      rows={1}
      aria-label={ariaLabel}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      style={{ ...panelFieldStyle, resize: 'none', maxHeight: 240, overflowY: 'auto', lineHeight: 1.35 }}
    />
  )
}

function ChoiceButton({ active, color, label, onClick }: { active: boolean; color: string; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      style={{
        flex: 1,
        padding: '6px 2px',
        borderRadius: 5,
        fontSize: 12,
        cursor: 'pointer',
        border: active ? `1.5px solid ${color}` : `1px solid ${uiPalette.border}`,
        background: active ? (color === uiPalette.terracotta ? uiPalette.terracottaGlow : `${color}18`) : 'transparent',
        color: active ? color : uiPalette.inkLight,
      }}
    >
      {label}
    </button>
  )
}

// The chapter's notes; a commit already scheduled still reaches its chapter after a switch.
function NotesField({ chapter }: { chapter: ChapterRecord }) {
  const [text, setText] = useState(chapter.notes)
  const ref = useRef<HTMLTextAreaElement>(null)
  const committer = useRef<NotesCommitter | null>(null)
  committer.current ??= new NotesCommitter((id, notes) => useProjectStore.getState().updateChapterNotes(id, notes))
  useEffect(() => setText(chapter.notes), [chapter.notes])
  const change = (next: string) => {
    setText(next)
    committer.current!.schedule(chapter.id, next)
  }
  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    e.preventDefault()
    const el = e.currentTarget
    const { text: next, caret } = pastePlainText(el.value, el.selectionStart, el.selectionEnd, e.clipboardData.getData('text/plain'))
    change(next)
    requestAnimationFrame(() => ref.current?.setSelectionRange(caret, caret))
  }
  return (
    <textarea
      ref={ref}
      aria-label="Notes"
      value={text}
      placeholder={NOTES_PLACEHOLDER}
      onChange={(e) => change(e.target.value)}
      onPaste={onPaste}
      style={{ ...panelFieldStyle, minHeight: 120, resize: 'vertical', lineHeight: 1.4 }}
    />
  )
}

export function ChapterSettingsTab() {
  const chapter = useProjectStore(activeChapterOf)
  if (!chapter) return <p style={{ color: uiPalette.muted, fontSize: 14 }}>No chapter selected.</p>
  return <ChapterSettingsFields key={chapter.id} chapter={chapter} />
}

function ChapterSettingsFields({ chapter }: { chapter: ChapterRecord }) {
  const store = useProjectStore.getState
  const id = chapter.id
  const settings = chapter.settings
  return (
    <div data-testid="chapter-settings">
      <PanelSectionTitle text="Chapter Settings" />
      <FieldLabel text="Type" />
      <select
        aria-label="Type"
        value={chapter.type}
        onChange={(e) => store().setChapterType(id, e.target.value as ChapterType)}
        style={{ ...panelFieldStyle, cursor: 'pointer' }}
      >
        {TYPE_OPTIONS.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <FieldLabel text="Title" />
      <GrowingField ariaLabel="Title" value={chapter.title} onChange={(t) => store().updateChapterTitle(id, t)} />
      <FieldLabel text="Subtitle" />
      <GrowingField
        ariaLabel="Subtitle"
        value={settings.customSubtitle ?? ''}
        onChange={(t) => store().updateChapterSettings(id, { customSubtitle: subtitleValue(t) })}
      />
      <FieldLabel text="Start Page" />
      <div style={{ display: 'flex', gap: 6 }}>
        {START_PAGE_OPTIONS.map((o) => (
          <ChoiceButton
            key={o.value}
            active={settings.startPage === o.value}
            color={uiPalette.terracotta}
            label={o.label}
            onClick={() => store().updateChapterSettings(id, { startPage: o.value })}
          />
        ))}
      </div>
      <div style={{ marginTop: 12 }}>
        <ToggleRow label="Drop Cap" on={settings.dropCap} onToggle={() => store().updateChapterSettings(id, { dropCap: !settings.dropCap })} />
        <ToggleRow label="Include in ToC" on={settings.includeInToc} onToggle={() => store().updateChapterSettings(id, { includeInToc: !settings.includeInToc })} />
        <ToggleRow
          label="Show Chapter Number"
          on={settings.showChapterNumber}
          onToggle={() => store().updateChapterSettings(id, { showChapterNumber: !settings.showChapterNumber })}
        />
      </div>
      <p style={{ fontSize: 12, color: uiPalette.muted, fontStyle: 'italic', margin: '4px 0 0' }}>
        Toggle off to render the chapter title verbatim with no "Chapter N" prefix.
      </p>
      {!chapter.templateId && (
        <>
          <FieldLabel text="Status" />
          <div style={{ display: 'flex', gap: 6 }}>
            {(['draft', 'revised', 'final'] as const).map((s) => (
              <ChoiceButton key={s} active={chapter.status === s} color={statusColors[s]} label={capitalized(s)} onClick={() => store().setChapterStatus(id, s)} />
            ))}
          </div>
        </>
      )}
      <FieldLabel text="Notes" />
      <NotesField chapter={chapter} />
    </div>
  )
}
