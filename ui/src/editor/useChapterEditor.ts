import { useEffect, useMemo, useRef } from 'react'
import { useEditor } from '@tiptap/react'
import type { Editor } from '@tiptap/core'
import { createDocument } from '@tiptap/core'
import { EditorState } from '@tiptap/pm/state'
import type { EditorView } from '@tiptap/pm/view'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { showToast, useUiStore } from '../stores/uiStore'
import { activeThemeOf } from '../model/themes'
import { chapterExtensions } from './extensions'
import { chapterHtml } from './serialize'
import { ACCEPTED_IMAGE_TYPES, insertImageFile } from './imageInsert'
import { setPendingContent } from './pendingContent'

// The text goes to the store once typing pauses this long, and at least this often while it
// goes on; and at once whenever something else needs it (see pendingContent).
export const CONTENT_IDLE_MS = 300
export const CONTENT_MAX_WAIT_MS = 2000

// Replaces the document without writing back and without an undo step.
function loadContent(editor: Editor, html: string): void {
  const doc = createDocument(html, editor.schema)
  const { state, view } = editor
  const tr = state.tr.replaceWith(0, state.doc.content.size, doc.content)
  tr.setMeta('preventUpdate', true).setMeta('addToHistory', false)
  view.dispatch(tr)
}

// A fresh state from the same document, plugins and selection: the undo history starts over.
function resetHistory(view: EditorView): void {
  const { state } = view
  view.updateState(EditorState.create({ doc: state.doc, plugins: state.plugins, selection: state.selection }))
  view.dispatch(view.state.tr.setMeta('addToHistory', false))
}

// Whether focus may be moved to the editor without taking it from something the author is
// typing into: a chapter title being renamed, a field of a panel or dialog.
export function focusIsFree(active: Element | null): boolean {
  if (!active || active === active.ownerDocument.body) return true
  if (active.closest('[contenteditable]:not([contenteditable="false"])')) return false
  const tag = active.tagName
  if (tag === 'TEXTAREA' || tag === 'SELECT') return false
  if (tag === 'INPUT') {
    const type = (active as HTMLInputElement).type
    return ['button', 'checkbox', 'radio', 'reset', 'submit', 'range', 'color', 'file', 'image'].includes(type)
  }
  return true
}

// The chapter editor of the editor screen, tied to the active chapter in the project store.
export function useChapterEditor(): Editor | null {
  const loadedChapterId = useRef<string | null>(null)
  const editorRef = useRef<Editor | null>(null)
  const pendingFocus = useRef<number[]>([])

  const dropCapOn = useRef(false)

  // The chapter whose newer text the editor holds and the store has not received yet, when it
  // was first typed, and the timer that will hand it over.
  const pending = useRef<{ id: string; since: number } | null>(null)
  const pendingTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  // The text last handed to the store (or loaded from it), so that the store's echo of it is
  // recognised without serialising the document again.
  const inStore = useRef<{ id: string; html: string } | null>(null)

  const flush = useRef(() => {})
  flush.current = () => {
    if (pendingTimer.current !== null) clearTimeout(pendingTimer.current)
    pendingTimer.current = null
    const waiting = pending.current
    pending.current = null
    const e = editorRef.current
    if (!waiting || !e || e.isDestroyed || waiting.id !== loadedChapterId.current) return
    const html = chapterHtml(e)
    inStore.current = { id: waiting.id, html }
    useProjectStore.getState().updateChapterContent(waiting.id, html)
  }

  // Built once: the editor kit re-applies its options on every render when they change identity.
  const options = useMemo(
    () => ({
      extensions: chapterExtensions({ screenOwnsModEnter: () => useUiStore.getState().previewMode === 'write' }),
      // The active chapter arrives through the sync below, which guards against text that cannot be loaded.
      content: '',
      autofocus: false as const,
      // Nothing of the editor screen depends on each transaction; the toolbar follows them itself.
      shouldRerenderOnTransaction: false,
      editorProps: {
        attributes: (): Record<string, string> => ({ class: dropCapOn.current ? 'folivra-editor dropcap' : 'folivra-editor' }),
        handlePaste: (_view: EditorView, event: ClipboardEvent) => {
          const items = Array.from(event.clipboardData?.items ?? [])
          const files = items
            .filter((item) => item.kind === 'file' && (ACCEPTED_IMAGE_TYPES as readonly string[]).includes(item.type))
            .map((item) => item.getAsFile())
            .filter((f): f is File => f !== null)
          if (files.length === 0) return false
          for (const file of files) void insertImageFile(() => editorRef.current, file)
          return true
        },
        handleDrop: (_view: EditorView, event: DragEvent) => {
          const files = Array.from(event.dataTransfer?.files ?? [])
          if (files.length === 0) return false
          event.preventDefault()
          for (const file of files) void insertImageFile(() => editorRef.current, file)
          return true
        },
      },
      // A keystroke marks the book changed at once; the chapter's text (serialised and
      // counted over the whole chapter) follows when the typing pauses.
      onUpdate: () => {
        const id = loadedChapterId.current
        // Only the chapter whose text the editor holds may receive it.
        if (!id || id !== useProjectStore.getState().activeChapterId) return
        const now = Date.now()
        if (pending.current?.id !== id) {
          if (pending.current) flush.current()
          pending.current = { id, since: now }
          useProjectStore.getState().markChanged()
        }
        if (pendingTimer.current !== null) clearTimeout(pendingTimer.current)
        const wait = Math.max(0, Math.min(CONTENT_IDLE_MS, pending.current.since + CONTENT_MAX_WAIT_MS - now))
        pendingTimer.current = setTimeout(() => flush.current(), wait)
      },
      onBlur: () => flush.current(),
    }),
    [],
  )
  const editor = useEditor(options)
  editorRef.current = editor

  const activeId = useProjectStore((s) => s.activeChapterId)
  const active = useProjectStore(activeChapterOf)
  const previewMode = useUiStore((s) => s.previewMode)
  const storedContent = active?.content
  const dropCapWanted = useProjectStore((s) => activeChapterOf(s)?.settings.dropCap ?? false)
  const themeDropCap = useThemeStore((s) => activeThemeOf(s).dropCap.enabled)

  // Loading the active chapter.
  useEffect(() => {
    if (!editor || editor.isDestroyed) return
    // What is still waiting belongs to the chapter the editor holds: stored before anything
    // else is shown or loaded (a preview reads the stored text).
    flush.current()
    const chapter = activeChapterOf(useProjectStore.getState())
    if (!chapter || chapter.templateId) return
    if (previewMode === 'print' || previewMode === 'kindle') return
    const isSwitch = loadedChapterId.current !== null && loadedChapterId.current !== chapter.id
    const echo = inStore.current?.id === chapter.id && inStore.current.html === chapter.content
    if (!echo && chapterHtml(editor) !== chapter.content) {
      try {
        loadContent(editor, chapter.content)
      } catch (error) {
        // Nothing typed may reach a chapter whose text the editor could not take in.
        console.error('[editor] could not load the chapter text', error)
        loadedChapterId.current = null
        showToast('This chapter could not be opened in the editor.')
        return
      }
    }
    if (isSwitch) resetHistory(editor.view)
    loadedChapterId.current = chapter.id
    if (!echo) inStore.current = { id: chapter.id, html: chapter.content }

    for (const frame of pendingFocus.current) cancelAnimationFrame(frame)
    pendingFocus.current = []
    const first = requestAnimationFrame(() => {
      const second = requestAnimationFrame(() => {
        if (!editor.isDestroyed && !editor.isFocused && focusIsFree(document.activeElement)) editor.commands.focus('start')
      })
      pendingFocus.current.push(second)
    })
    pendingFocus.current.push(first)
  }, [editor, activeId, previewMode, storedContent])

  useEffect(() => {
    const handOver = () => flush.current()
    const discard = () => {
      if (pendingTimer.current !== null) clearTimeout(pendingTimer.current)
      pendingTimer.current = null
      pending.current = null
      inStore.current = null
    }
    setPendingContent({ flush: handOver, discard })
    return () => {
      handOver()
      setPendingContent(null)
      for (const frame of pendingFocus.current) cancelAnimationFrame(frame)
    }
  }, [])

  // The big first letter shows only when both the chapter and the theme ask for it.
  useEffect(() => {
    dropCapOn.current = dropCapWanted && themeDropCap
    if (editor && !editor.isDestroyed) editor.view.setProps({})
  }, [editor, dropCapWanted, themeDropCap])

  return editor
}
