import { Extension, Mark, Node } from '@tiptap/core'
import type { Extensions } from '@tiptap/core'
import { NodeSelection, Plugin, PluginKey, TextSelection } from '@tiptap/pm/state'
import type { Node as PmNode } from '@tiptap/pm/model'
import { Decoration, DecorationSet } from '@tiptap/pm/view'
import StarterKit from '@tiptap/starter-kit'
import BulletList from '@tiptap/extension-bullet-list'
import Underline from '@tiptap/extension-underline'
import TextAlign from '@tiptap/extension-text-align'
import Image from '@tiptap/extension-image'
import { tableExtensions } from './tables'

export const SCENE_BREAK_GLYPH = '\u2726 \u2726 \u2726'

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    sceneBreak: { setSceneBreak: () => ReturnType }
    smallCaps: { toggleSmallCaps: () => ReturnType }
  }
}

export const SceneBreak = Node.create({
  name: 'sceneBreak',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: false,

  addAttributes() {
    return {
      glyph: {
        default: SCENE_BREAK_GLYPH,
        parseHTML: (element) => element.getAttribute('data-glyph') || SCENE_BREAK_GLYPH,
        renderHTML: () => ({}),
      },
    }
  },

  // Tested before the paragraph and rule rules: the import writes scene breaks as classed
  // paragraphs, and a classed rule is a scene break too.
  parseHTML() {
    return ['div', 'p', 'hr'].map((tag) => ({ tag: `${tag}.scene-break`, priority: 100 }))
  },

  renderHTML({ node }) {
    return ['div', { 'data-glyph': node.attrs.glyph, class: 'scene-break', contenteditable: 'false' }]
  },

  addCommands() {
    return {
      // After the break the caret goes into the following paragraph (a new empty one at the
      // end of the chapter), so the next keystroke does not type over the selected break.
      setSceneBreak:
        () =>
        ({ chain }) =>
          chain()
            .insertContent({ type: this.name })
            .command(({ tr, dispatch }) => {
              if (!dispatch) return true
              const sel = tr.selection
              if (!(sel instanceof NodeSelection) || sel.node.type.name !== this.name) return true
              const after = sel.to
              const next = tr.doc.resolve(after).nodeAfter
              if (next?.isTextblock) {
                tr.setSelection(TextSelection.create(tr.doc, after + 1))
              } else {
                tr.insert(after, tr.doc.type.schema.nodes.paragraph.create())
                tr.setSelection(TextSelection.create(tr.doc, after + 1))
              }
              tr.scrollIntoView()
              return true
            })
            .run(),
    }
  },

  addKeyboardShortcuts() {
    return { 'Mod-Shift-8': () => this.editor.commands.setSceneBreak() }
  },
})

export const SmallCaps = Mark.create({
  name: 'smallCaps',

  parseHTML() {
    return [
      { tag: 'span.small-caps' },
      { style: 'font-variant', getAttrs: (value) => (/small-caps/.test(String(value)) ? null : false) },
    ]
  },

  renderHTML() {
    return ['span', { class: 'small-caps', style: 'font-variant: small-caps' }, 0]
  },

  addCommands() {
    return {
      toggleSmallCaps:
        () =>
        ({ commands }) =>
          commands.toggleMark(this.name),
    }
  },

  addKeyboardShortcuts() {
    return { 'Mod-Shift-k': () => this.editor.commands.toggleSmallCaps() }
  },
})

// A note's marker: an imported manuscript's footnotes become the numbered notes at the end of
// their chapter (a "Notes" heading and a numbered list), each marker a superscript number in
// the text. Ctrl+click (Cmd+click) on a marker goes to its note, and in a note back to its
// first marker.
export function noteJumpTarget(doc: PmNode, pos: number): number | null {
  const count = doc.childCount
  if (count < 2) return null
  const list = doc.child(count - 1)
  const heading = doc.child(count - 2)
  if (list.type.name !== 'orderedList' || heading.type.name !== 'heading' || heading.attrs.level !== 3 || heading.textContent.trim() !== 'Notes') return null
  const listStart = doc.content.size - list.nodeSize
  const headingStart = listStart - heading.nodeSize
  // Each note's item: where its text begins and where the item ends.
  const notes: [number, number][] = []
  list.forEach((item, offset) => notes.push([listStart + 1 + offset + 2, listStart + 1 + offset + item.nodeSize]))
  const firstMarker = new Map<number, number>()
  let target: number | null = null
  doc.nodesBetween(0, headingStart, (node, at) => {
    if (!node.isText || !node.marks.some((m) => m.type.name === 'superscript') || !/^\d+$/.test(node.text ?? '')) return
    const n = Number(node.text)
    if (n < 1 || n > notes.length) return
    if (!firstMarker.has(n)) firstMarker.set(n, at)
    if (pos >= at && pos <= at + node.nodeSize) target = notes[n - 1][0]
  })
  if (target !== null) return target
  const note = notes.findIndex(([from, to]) => pos >= from - 2 && pos < to)
  return note < 0 ? null : (firstMarker.get(note + 1) ?? null)
}

export const Superscript = Mark.create({
  name: 'superscript',
  excludes: 'superscript',
  parseHTML() {
    return [{ tag: 'sup' }]
  },
  renderHTML() {
    return ['sup', 0]
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handleClick(view, pos, event) {
            if (!event.ctrlKey && !event.metaKey) return false
            const target = noteJumpTarget(view.state.doc, pos)
            if (target === null) return false
            view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(target))).scrollIntoView())
            return true
          },
        },
      }),
    ]
  },
})

export const DROP_CAP_TARGET_CLASS = 'chapter-drop-cap-target'
export const dropCapKey = new PluginKey<DecorationSet>('folivra-dropcap')

// A short run of symbols such as "* * *" or "~" is an ornament, not the chapter's first words.
export function isOrnamentRun(text: string): boolean {
  const compact = text.replace(/\s+/g, '')
  const length = [...compact].length
  return length >= 1 && length <= 3 && !/\p{L}/u.test(compact)
}

// Position of the top-level paragraph that carries the drop cap, or -1.
export function dropCapTargetPos(doc: PmNode): number {
  let found = -1
  doc.forEach((block, offset) => {
    if (found >= 0 || block.type.name !== 'paragraph') return
    const text = block.textContent
    if (text.trim() === '' || isOrnamentRun(text)) return
    found = offset
  })
  return found
}

function dropCapDecorations(doc: PmNode): DecorationSet {
  const pos = dropCapTargetPos(doc)
  if (pos < 0) return DecorationSet.empty
  const node = doc.nodeAt(pos) as PmNode
  return DecorationSet.create(doc, [Decoration.node(pos, pos + node.nodeSize, { class: DROP_CAP_TARGET_CLASS })])
}

// Marks the drop-cap paragraph in the view only; the stored HTML never carries the class.
export const DropCapDecoration = Extension.create({
  name: 'dropCapDecoration',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: dropCapKey,
        state: {
          init: (_, state) => dropCapDecorations(state.doc),
          apply: (tr, old) => (tr.docChanged ? dropCapDecorations(tr.doc) : old),
        },
        props: {
          decorations: (state) => dropCapKey.getState(state),
        },
      }),
    ]
  },
})

// The bullet list keeps its input rule and commands but gives its chord to the scene break.
const BulletListWithoutChord = BulletList.extend({
  addKeyboardShortcuts() {
    return {}
  },
})

export interface ChapterExtensionOptions {
  // In writing mode Ctrl+Enter belongs to the editor screen (it inserts a scene break there),
  // so the editor must not add a line break on the same press.
  screenOwnsModEnter?: () => boolean
}

export function chapterExtensions(options: ChapterExtensionOptions = {}): Extensions {
  const screenOwnsModEnter = options.screenOwnsModEnter ?? (() => false)
  const ScreenChords = Extension.create({
    name: 'screenChords',
    priority: 1000,
    addKeyboardShortcuts() {
      return { 'Mod-Enter': () => screenOwnsModEnter() }
    },
  })
  return [
    ScreenChords,
    StarterKit.configure({
      heading: { levels: [1, 2, 3] },
      history: { depth: 100, newGroupDelay: 500 },
      dropcursor: { width: 1, color: 'currentColor' },
      bulletList: false,
    }),
    BulletListWithoutChord,
    Underline,
    TextAlign.configure({ types: ['heading', 'paragraph'], alignments: ['left', 'center', 'right', 'justify'] }),
    Image.configure({ inline: false, allowBase64: true }),
    ...tableExtensions,
    SceneBreak,
    SmallCaps,
    Superscript,
    DropCapDecoration,
  ]
}
