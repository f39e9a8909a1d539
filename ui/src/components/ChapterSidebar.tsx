import { useMemo, useState } from 'react'
import type { CSSProperties } from 'react'
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors } from '@dnd-kit/core'
import type { DragEndEvent } from '@dnd-kit/core'
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable'
import { CSS } from '@dnd-kit/utilities'
import type { ChapterRecord, ChapterType } from '../model/types'
import { chapterNumberOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { accents, fonts, uiPalette } from '../styles/palette'
import { GROUP_LABELS, capitalized, nextStatus, shortWordCount, statusColor } from './chapterStatus'
import { RenameField } from './RenameField'
import { ChevronRightIcon, DragDots, PlusIcon } from './icons'

const TYPES: ChapterType[] = ['front', 'body', 'back']
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export function ChapterSidebar() {
  const chapters = useProjectStore((s) => s.chapters)
  const activeChapterId = useProjectStore((s) => s.activeChapterId)
  const live = useMemo(() => chapters.filter((c) => !c.trashed), [chapters])
  const trashed = useMemo(() => chapters.filter((c) => c.trashed), [chapters])
  const total = live.reduce((sum, c) => sum + (c.wordCount || 0), 0)
  const liveBody = live.filter((c) => c.type === 'body').length
  const [trashOpen, setTrashOpen] = useState(false)
  const [confirmEmpty, setConfirmEmpty] = useState(false)

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  )
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event
    if (over && active.id !== over.id) useProjectStore.getState().reorderChapters(String(active.id), String(over.id))
  }

  return (
    <aside
      data-testid="chapter-sidebar"
      style={{
        width: 260,
        flexShrink: 0,
        background: uiPalette.parchmentDeep,
        borderRight: `1px solid ${uiPalette.border}`,
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
      }}
    >
      <div style={{ padding: '18px 18px 12px', borderBottom: `1px solid ${uiPalette.borderLight}` }}>
        <div style={{ fontFamily: fonts.display, fontSize: 18, color: uiPalette.ink }}>Manuscript</div>
        <div style={{ fontSize: 12.5, color: uiPalette.muted }}>{total.toLocaleString()} words</div>
        <button
          type="button"
          onClick={() => useUiStore.getState().openBookGuide()}
          style={{
            marginTop: 10,
            width: '100%',
            padding: '6px 10px',
            fontSize: 13,
            borderRadius: 5,
            border: `1px solid ${uiPalette.border}`,
            background: uiPalette.parchmentLight,
            color: uiPalette.inkMid,
            cursor: 'pointer',
          }}
        >
          Book Structure Guide
        </button>
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: '8px 0 16px' }}>
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={live.map((c) => c.id)} strategy={verticalListSortingStrategy}>
            {TYPES.map((type) => {
              const group = live.filter((c) => c.type === type)
              if (group.length === 0) return null
              return (
                <div key={type} data-testid={`group-${type}`}>
                  <div
                    style={{
                      display: 'flex',
                      justifyContent: 'space-between',
                      padding: '10px 18px 4px',
                      fontSize: 11,
                      letterSpacing: '0.08em',
                      textTransform: 'uppercase',
                      color: uiPalette.muted,
                    }}
                  >
                    <span>{GROUP_LABELS[type].sidebar}</span>
                    <span>{group.length}</span>
                  </div>
                  {group.map((c) => (
                    <SortableChapterRow
                      key={c.id}
                      chapter={c}
                      active={c.id === activeChapterId}
                      canTrash={!(c.type === 'body' && liveBody <= 1)}
                    />
                  ))}
                </div>
              )
            })}
          </SortableContext>
        </DndContext>
        <button
          type="button"
          onClick={() => useProjectStore.getState().addBodyChapter()}
          style={{
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            gap: 6,
            margin: '12px 18px 0',
            width: 'calc(100% - 36px)',
            padding: '8px 10px',
            border: `1px dashed ${uiPalette.border}`,
            borderRadius: 6,
            background: 'transparent',
            color: uiPalette.inkLight,
            cursor: 'pointer',
            fontSize: 14,
          }}
        >
          <PlusIcon size={14} /> Add Chapter
        </button>
        {trashed.length > 0 && (
          <div style={{ marginTop: 18, borderTop: `1px solid ${uiPalette.borderLight}`, paddingTop: 8 }}>
            <button
              type="button"
              onClick={() => setTrashOpen(!trashOpen)}
              style={{
                display: 'flex',
                alignItems: 'center',
                gap: 6,
                padding: '4px 18px',
                border: 'none',
                background: 'transparent',
                color: uiPalette.muted,
                fontSize: 11,
                letterSpacing: '0.08em',
                textTransform: 'uppercase',
                cursor: 'pointer',
              }}
            >
              <span style={{ display: 'inline-flex', transform: trashOpen ? 'rotate(90deg)' : 'none', transition: 'transform 0.15s' }}>
                <ChevronRightIcon size={12} />
              </span>
              {`Trash (${trashed.length})`}
            </button>
            {trashOpen && (
              <div>
                {trashed.map((c) => (
                  <ChapterRow key={c.id} chapter={c} active={false} canTrash={false} />
                ))}
                <div style={{ padding: '6px 18px', fontSize: 13 }}>
                  {confirmEmpty ? (
                    <div style={{ color: accents.warning }}>
                      {`Permanently delete ${plural(trashed.length, 'chapter')}? This cannot be undone.`}
                      <div style={{ display: 'flex', gap: 8, marginTop: 6 }}>
                        <SmallButton
                          color={accents.warning}
                          onClick={() => {
                            useProjectStore.getState().emptyTrash()
                            setConfirmEmpty(false)
                          }}
                        >
                          Delete Forever
                        </SmallButton>
                        <SmallButton color={uiPalette.inkLight} onClick={() => setConfirmEmpty(false)}>
                          Cancel
                        </SmallButton>
                      </div>
                    </div>
                  ) : (
                    <button
                      type="button"
                      onClick={() => setConfirmEmpty(true)}
                      style={{ border: 'none', background: 'transparent', color: accents.warning, fontStyle: 'italic', cursor: 'pointer', padding: 0 }}
                    >
                      Empty Trash
                    </button>
                  )}
                </div>
              </div>
            )}
          </div>
        )}
      </div>
    </aside>
  )
}

function SmallButton({ color, onClick, children }: { color: string; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      onClick={(e) => {
        e.stopPropagation()
        onClick()
      }}
      style={{ border: `1px solid ${color}`, color, background: 'transparent', borderRadius: 4, padding: '1px 8px', fontSize: 12, cursor: 'pointer' }}
    >
      {children}
    </button>
  )
}

function SortableChapterRow(props: { chapter: ChapterRecord; active: boolean; canTrash: boolean }) {
  const sortable = useSortable({ id: props.chapter.id })
  return <ChapterRow {...props} sortable={sortable} />
}

type Sortable = ReturnType<typeof useSortable>

// An untitled body chapter is known by its number, as the exports print it.
function UntitledName({ chapter }: { chapter: ChapterRecord }) {
  const number = useProjectStore((s) => (chapter.type === 'body' && !chapter.trashed ? chapterNumberOf(s, chapter.id) : null))
  return (
    <span data-testid="chapter-untitled" style={{ fontStyle: 'italic', color: uiPalette.muted }}>
      {number ? `Chapter ${number}` : 'Untitled'}
    </span>
  )
}

function ChapterRow({
  chapter,
  active,
  canTrash,
  sortable,
}: {
  chapter: ChapterRecord
  active: boolean
  canTrash: boolean
  sortable?: Sortable
}) {
  const [renaming, setRenaming] = useState(false)
  const [askTrash, setAskTrash] = useState(false)
  const isTrashed = chapter.trashed
  const style: CSSProperties = {
    position: 'relative',
    display: 'flex',
    alignItems: 'center',
    gap: 6,
    minHeight: 36,
    padding: '4px 12px 4px 8px',
    background: active ? uiPalette.parchment : 'transparent',
    borderLeft: `3px solid ${active ? uiPalette.terracotta : 'transparent'}`,
    borderTop: `2px solid ${sortable?.isOver && !sortable.isDragging ? uiPalette.terracotta : 'transparent'}`,
    opacity: sortable?.isDragging ? 0.4 : isTrashed ? 0.5 : 1,
    transform: sortable ? CSS.Transform.toString(sortable.transform) : undefined,
    transition: sortable?.transition,
    cursor: isTrashed ? 'default' : 'pointer',
  }

  const titleStyle: CSSProperties = {
    flex: 1,
    minWidth: 0,
    whiteSpace: 'nowrap',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    fontSize: 14,
    color: active ? uiPalette.ink : uiPalette.inkMid,
    fontWeight: active ? 500 : 400,
    fontStyle: isTrashed ? 'italic' : 'normal',
    textDecoration: isTrashed ? 'line-through' : 'none',
  }

  return (
    <div
      ref={sortable?.setNodeRef}
      className="hover-row"
      data-testid="chapter-row"
      data-chapter-id={chapter.id}
      style={style}
      {...(sortable?.attributes ?? {})}
      tabIndex={-1}
      role="listitem"
    >
      {isTrashed ? (
        <span style={{ width: 10 }} />
      ) : (
        <span
          ref={sortable?.setActivatorNodeRef}
          {...(sortable?.listeners ?? {})}
          aria-label="Drag to reorder"
          role="button"
          tabIndex={0}
          data-testid="drag-handle"
          style={{ color: uiPalette.faint, cursor: 'grab', display: 'inline-flex', padding: '4px 2px', touchAction: 'none' }}
        >
          <DragDots />
        </span>
      )}
      {askTrash ? (
        <span style={{ flex: 1, display: 'flex', alignItems: 'center', gap: 6, fontSize: 13, color: accents.warning }}>
          Move to Trash?
          <SmallButton color={accents.warning} onClick={() => useProjectStore.getState().trashChapter(chapter.id)}>
            Trash
          </SmallButton>
          <SmallButton color={uiPalette.inkLight} onClick={() => setAskTrash(false)}>
            Cancel
          </SmallButton>
        </span>
      ) : (
        <>
          {renaming ? (
            <RenameField id={chapter.id} title={chapter.title} onClose={() => setRenaming(false)} />
          ) : (
            <span
              style={titleStyle}
              title="Double-click to rename"
              data-testid="chapter-title"
              onClick={() => !isTrashed && useProjectStore.getState().setActiveChapter(chapter.id)}
              onDoubleClick={() => !isTrashed && setRenaming(true)}
            >
              {chapter.title || <UntitledName chapter={chapter} />}
            </span>
          )}
          <span style={{ fontSize: 11, color: uiPalette.faint, fontVariantNumeric: 'tabular-nums' }}>
            {shortWordCount(chapter.wordCount || 0)}
          </span>
          {!isTrashed && !chapter.templateId && (
            <button
              type="button"
              title={`${capitalized(chapter.status)} — click to change`}
              onClick={(e) => {
                e.stopPropagation()
                useProjectStore.getState().setChapterStatus(chapter.id, nextStatus(chapter.status))
              }}
              style={{
                border: 'none',
                background: 'transparent',
                fontStyle: 'italic',
                fontSize: 11,
                color: statusColor(chapter.status),
                cursor: 'pointer',
                padding: '0 2px',
              }}
            >
              {capitalized(chapter.status)}
            </button>
          )}
          {!isTrashed && canTrash && (
            <button
              type="button"
              className="hover-reveal trash-button"
              title="Move to Trash"
              aria-label="Move to Trash"
              onClick={(e) => {
                e.stopPropagation()
                setAskTrash(true)
              }}
              style={{ border: 'none', background: 'transparent', color: accents.warning, cursor: 'pointer', fontSize: 11, borderRadius: 3, padding: '2px 4px' }}
            >
              ✕
            </button>
          )}
          {isTrashed && (
            <button
              type="button"
              className="hover-reveal"
              onClick={() => useProjectStore.getState().restoreChapter(chapter.id)}
              style={{ border: 'none', background: 'transparent', color: uiPalette.terracotta, cursor: 'pointer', fontSize: 12 }}
            >
              Restore
            </button>
          )}
        </>
      )}
    </div>
  )
}
