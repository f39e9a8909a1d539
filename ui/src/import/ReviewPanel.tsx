// The review of detected sections: rename, retype, reorder within a group, merge and remove,
// then create the project.
import { useMemo, useState } from 'react'
import type { CSSProperties, Dispatch, SetStateAction } from 'react'
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors } from '@dnd-kit/core'
import type { DragEndEvent } from '@dnd-kit/core'
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable'
import { CSS } from '@dnd-kit/utilities'
import type { ChapterType } from '../model/types'
import { fonts, uiPalette } from '../styles/palette'
import { ChevronRightIcon, DragDots, WarningIcon } from '../components/icons'
import { RenameField } from '../components/RenameField'
import { keepOwnContents, mergeTargetIndex, mergeUp, moveRow, plural, removeRow, renameRow, reviewSummary, setAllTypes, setRowType } from './review'
import type { ReviewRow } from './review'
import { isManuscriptContents } from './detect'

const TYPE_COLOURS: Record<ChapterType, { text: string; background: string; border: string; hover: string }> = {
  front: { text: '#5a8a9a', background: 'rgba(106,142,163,0.08)', border: 'rgba(106,142,163,0.25)', hover: 'rgba(106,142,163,0.55)' },
  body: { text: uiPalette.terracotta, background: uiPalette.terracottaGlow, border: 'rgba(163,94,64,0.25)', hover: 'rgba(163,94,64,0.55)' },
  back: { text: '#7a7060', background: 'rgba(130,120,100,0.08)', border: 'rgba(130,120,100,0.25)', hover: 'rgba(130,120,100,0.55)' },
}
const GROUPS: { type: ChapterType; label: string }[] = [
  { type: 'front', label: 'Front Matter' },
  { type: 'body', label: 'Body Chapters' },
  { type: 'back', label: 'Back Matter' },
]
const TYPE_LABELS: Record<ChapterType, string> = { front: 'Front', body: 'Body', back: 'Back' }
const COLUMNS = '22px minmax(0,1fr) 96px 72px 86px 190px'
const CONTENTS_NOTE_TYPED = "(typed list, replaced by the book's own)"
const CONTENTS_NOTE = "(replaced by the book's own)"
const CONTENTS_NOTE_OWN = '(kept as written: your own contents)'
const CONTENTS_KEEP_TIP = 'Click to keep this section as your own contents'
const CONTENTS_REPLACE_TIP = "Click to have the book's own contents replace it"
const EMPTY_TABLE = 'No chapters remain. Click "Reset all" to restore the detected list, or cancel and re-import.'

// The table is a virtual list: a manuscript may hold thousands of sections, and only the rows
// in view (and a few around them) are made. Rows and group headings have fixed heights, so
// where each one stands follows from the counts alone.
const TABLE_HEIGHT = 420
const ROW_HEIGHT = 44
const GROUP_HEIGHT = 32
const OVERSCAN_PX = 8 * ROW_HEIGHT

// The rows of one group that stand in the window [top, bottom) of the table's scrolled content,
// for a group whose rows begin at `rowsTop`.
export function visibleRowRange(count: number, rowsTop: number, top: number, bottom: number): [number, number] {
  const clamp = (n: number) => Math.min(count, Math.max(0, n))
  return [clamp(Math.floor((top - rowsTop) / ROW_HEIGHT)), clamp(Math.ceil((bottom - rowsTop) / ROW_HEIGHT))]
}

const smallButton = (colours?: { text: string; background: string; border: string }): CSSProperties => ({
  border: `1px solid ${colours?.border ?? uiPalette.borderLight}`,
  background: colours?.background ?? 'transparent',
  color: colours?.text ?? uiPalette.inkMid,
  borderRadius: 5,
  padding: '3px 9px',
  fontSize: 13,
  fontFamily: fonts.ui,
  cursor: 'pointer',
})

export function ReviewPanel(props: {
  rows: ReviewRow[]
  setRows: Dispatch<SetStateAction<ReviewRow[]>>
  resetRows: () => void
  title: string
  setTitle: (t: string) => void
  author: string
  setAuthor: (a: string) => void
  onCancel: () => void
  onCreate: () => void
}) {
  const { rows, setRows } = props
  const [scrollTop, setScrollTop] = useState(0)
  // Each body chapter's number, in the order of the body rows; worked out once for all rows.
  const numbers = useMemo(() => {
    const map = new Map<string, number>()
    for (const r of rows) if (r.type === 'body') map.set(r.uid, map.size + 1)
    return map
  }, [rows])
  const groups = useMemo(() => GROUPS.map((g) => ({ ...g, members: rows.filter((r) => r.type === g.type) })), [rows])
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  )
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (over) setRows((list) => moveRow(list, String(active.id), String(over.id)))
  }
  const field: CSSProperties = {
    width: '100%',
    boxSizing: 'border-box',
    padding: '7px 10px',
    border: `1px solid ${uiPalette.border}`,
    borderRadius: 6,
    background: uiPalette.parchmentLight,
    fontFamily: fonts.ui,
    fontSize: 16,
    color: uiPalette.ink,
  }
  const caption: CSSProperties = { fontFamily: fonts.caps, fontSize: 12, letterSpacing: '0.12em', color: uiPalette.inkLight }

  return (
    <div data-testid="import-review" style={{ width: '100%', maxWidth: 880, display: 'flex', flexDirection: 'column', gap: 14 }}>
      <div style={{ display: 'flex', gap: 16, padding: 16, border: `1px solid ${uiPalette.borderLight}`, borderRadius: 10, background: uiPalette.parchmentLight }}>
        <label style={{ flex: 2, display: 'flex', flexDirection: 'column', gap: 4 }}>
          <span style={caption}>PROJECT TITLE</span>
          <input value={props.title} onChange={(e) => props.setTitle(e.target.value)} style={field} />
        </label>
        <label style={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 4 }}>
          <span style={caption}>AUTHOR</span>
          <input value={props.author} placeholder="Your name" onChange={(e) => props.setAuthor(e.target.value)} style={field} />
        </label>
      </div>
      <div data-testid="import-summary" style={{ color: uiPalette.inkMid, fontSize: 15 }}>
        {reviewSummary(rows)}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <span style={{ color: uiPalette.inkLight, fontSize: 14, marginRight: 'auto' }}>{plural(rows.length, 'section')}</span>
        {(['front', 'body', 'back'] as const).map((t) => (
          <button key={t} type="button" style={smallButton(TYPE_COLOURS[t])} onClick={() => setRows((list) => setAllTypes(list, t))}>
            All {TYPE_LABELS[t]}
          </button>
        ))}
        <button type="button" style={{ ...smallButton(), fontStyle: 'italic', color: uiPalette.muted, border: 'none' }} onClick={props.resetRows}>
          Reset all
        </button>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: COLUMNS, gap: 10, padding: '0 12px', ...caption }}>
        <span />
        <span>Chapter Title</span>
        <span>Type</span>
        <span>Words</span>
        <span>Detected</span>
        <span />
      </div>
      <div
        data-testid="import-table"
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
        style={{ maxHeight: TABLE_HEIGHT, overflowY: 'auto', border: `1px solid ${uiPalette.borderLight}`, borderRadius: 10 }}
      >
        {rows.length === 0 ? (
          <p style={{ padding: 24, margin: 0, textAlign: 'center', color: uiPalette.inkLight, fontStyle: 'italic' }}>{EMPTY_TABLE}</p>
        ) : (
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
            {(() => {
              let top = 0
              return groups.map(({ type, label, members }) => {
                if (members.length === 0) return null
                const rowsTop = top + GROUP_HEIGHT
                top = rowsTop + members.length * ROW_HEIGHT
                const [first, last] = visibleRowRange(members.length, rowsTop, scrollTop - OVERSCAN_PX, scrollTop + TABLE_HEIGHT + OVERSCAN_PX)
                return (
                  <section key={type} data-testid={`import-group-${type}`}>
                    <div
                      style={{
                        ...caption,
                        height: GROUP_HEIGHT,
                        boxSizing: 'border-box',
                        padding: '8px 12px',
                        background: uiPalette.parchmentDeep,
                        display: 'flex',
                        gap: 8,
                      }}
                    >
                      <span>{label}</span>
                      <span style={{ color: uiPalette.muted }}>{members.length}</span>
                    </div>
                    <SortableContext items={members.map((r) => r.uid)} strategy={verticalListSortingStrategy}>
                      {first > 0 && <div style={{ height: first * ROW_HEIGHT }} />}
                      {members.slice(first, last).map((row, i) => (
                        <Row
                          key={row.uid}
                          row={row}
                          firstInGroup={first + i === 0}
                          number={numbers.get(row.uid) ?? 0}
                          rows={rows}
                          setRows={setRows}
                        />
                      ))}
                      {last < members.length && <div style={{ height: (members.length - last) * ROW_HEIGHT }} />}
                    </SortableContext>
                  </section>
                )
              })
            })()}
          </DndContext>
        )}
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <span style={{ marginRight: 'auto', color: uiPalette.muted, fontStyle: 'italic', fontSize: 14 }}>Double-click a title to rename.</span>
        <button type="button" onClick={props.onCancel} style={{ ...smallButton(), padding: '8px 16px', fontSize: 15 }}>
          Cancel
        </button>
        <button
          type="button"
          disabled={rows.length === 0}
          title={rows.length === 0 ? 'At least one chapter is required.' : undefined}
          onClick={props.onCreate}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 6,
            border: 'none',
            borderRadius: 6,
            padding: '8px 18px',
            fontSize: 15,
            fontFamily: fonts.ui,
            background: rows.length === 0 ? uiPalette.faint : uiPalette.terracotta,
            color: '#fff',
            cursor: rows.length === 0 ? 'not-allowed' : 'pointer',
          }}
        >
          Create Project <ChevronRightIcon size={14} />
        </button>
      </div>
    </div>
  )
}

function Row({
  row,
  firstInGroup,
  number,
  rows,
  setRows,
}: {
  row: ReviewRow
  firstInGroup: boolean
  // The chapter number a body row prints by itself; 0 for the others.
  number: number
  rows: ReviewRow[]
  setRows: Dispatch<SetStateAction<ReviewRow[]>>
}) {
  const [renaming, setRenaming] = useState(false)
  const [hover, setHover] = useState(false)
  const sortable = useSortable({ id: row.uid })
  const draggedType = rows.find((r) => r.uid === sortable.active?.id)?.type
  const showTarget = sortable.isOver && !sortable.isDragging && draggedType === row.type
  const colours = TYPE_COLOURS[row.type]
  const canMerge = !firstInGroup && mergeTargetIndex(rows, row.uid) >= 0
  const high = row.confidence >= 0.95

  return (
    <div
      ref={sortable.setNodeRef}
      data-testid="import-row"
      data-uid={row.uid}
      style={{
        display: 'grid',
        gridTemplateColumns: COLUMNS,
        gap: 10,
        alignItems: 'center',
        height: ROW_HEIGHT,
        boxSizing: 'border-box',
        padding: '7px 12px',
        borderTop: `2px solid ${showTarget ? uiPalette.terracotta : 'transparent'}`,
        borderBottom: `1px solid ${uiPalette.borderLight}`,
        background: renaming ? uiPalette.terracottaGlow : 'transparent',
        opacity: sortable.isDragging ? 0.4 : 1,
        transform: sortable.isDragging ? CSS.Translate.toString(sortable.transform) : undefined,
        position: 'relative',
        zIndex: sortable.isDragging ? 1 : undefined,
      }}
    >
      <button
        type="button"
        aria-label="Drag to reorder within section"
        {...sortable.attributes}
        {...sortable.listeners}
        style={{ border: 'none', background: 'transparent', color: uiPalette.faint, cursor: 'grab', padding: 2, display: 'flex' }}
      >
        <DragDots />
      </button>
      {renaming ? (
        <RenameField
          id={row.uid}
          title={row.title}
          label="Section title"
          onCommit={(t) => setRows((list) => renameRow(list, row.uid, t))}
          onClose={() => setRenaming(false)}
        />
      ) : (
        <span style={{ display: 'flex', alignItems: 'baseline', gap: 8, minWidth: 0 }} onDoubleClick={() => setRenaming(true)}>
          {number > 0 && (
            <span
              data-testid="import-row-number"
              title={row.heading ? `Numbered chapter, from the heading \u201c${row.heading}\u201d` : 'Numbered chapter'}
              style={{ flex: 'none', fontFamily: fonts.caps, fontSize: 13, letterSpacing: '0.06em', color: uiPalette.muted }}
            >
              Chapter {number}
            </span>
          )}
          <span
            data-testid="import-row-title"
            title={row.title}
            style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', fontFamily: fonts.display, fontSize: 17 }}
          >
            {row.title}
          </span>
          {isManuscriptContents(row) && (
            <button
              type="button"
              data-testid="import-row-note"
              title={row.ownContents ? CONTENTS_REPLACE_TIP : CONTENTS_KEEP_TIP}
              onClick={() => setRows((list) => keepOwnContents(list, row.uid, !row.ownContents))}
              style={{ flex: 'none', border: 'none', background: 'transparent', padding: 0, cursor: 'pointer', fontFamily: fonts.ui, fontStyle: 'italic', color: uiPalette.muted, fontSize: 15 }}
            >
              {row.ownContents ? CONTENTS_NOTE_OWN : row.typedContents ? CONTENTS_NOTE_TYPED : CONTENTS_NOTE}
            </button>
          )}
          {!row.title && (
            <span data-testid="import-row-untitled" style={{ fontStyle: 'italic', color: uiPalette.muted, fontSize: 15 }}>
              {number > 0 ? 'untitled: prints its number alone' : 'untitled'}
            </span>
          )}
        </span>
      )}
      <select
        aria-label="Section type"
        title="Click to change section"
        value={row.type}
        onChange={(e) => setRows((list) => setRowType(list, row.uid, e.target.value as ChapterType))}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          color: colours.text,
          background: colours.background,
          border: `1px solid ${hover ? colours.hover : colours.border}`,
          borderRadius: 5,
          padding: '3px 4px',
          fontFamily: fonts.ui,
          fontSize: 13,
          cursor: 'pointer',
        }}
      >
        <option value="front">Front</option>
        <option value="body">Body</option>
        <option value="back">Back</option>
      </select>
      <span style={{ color: uiPalette.inkMid, fontSize: 14 }}>{row.words.toLocaleString()}</span>
      <span style={{ display: 'flex', alignItems: 'center', gap: 4, fontSize: 13, color: high ? '#7a9a6a' : '#c4953a' }}>
        {high ? '✓' : <WarningIcon size={13} />} {high ? 'High' : 'Review'}
      </span>
      <span style={{ display: 'flex', gap: 6, justifyContent: 'flex-end' }}>
        <button
          type="button"
          disabled={!canMerge}
          title={firstInGroup ? 'Cannot merge — this is the first row in its section' : 'Combine this chapter with the one above'}
          onClick={() => setRows((list) => mergeUp(list, row.uid))}
          style={{ ...smallButton(), opacity: canMerge ? 1 : 0.45, cursor: canMerge ? 'pointer' : 'not-allowed' }}
        >
          Merge up
        </button>
        <button type="button" onClick={() => setRenaming(true)} style={smallButton()}>
          Rename
        </button>
        <button
          type="button"
          aria-label="Remove"
          onClick={() => setRows((list) => removeRow(list, row.uid))}
          style={{ ...smallButton(), color: '#c07058', border: `1px solid ${uiPalette.borderLight}` }}
        >
          ✕
        </button>
      </span>
    </div>
  )
}
