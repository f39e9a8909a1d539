import { useRef } from 'react'
import type { CSSProperties, ReactNode } from 'react'
import type { Editor } from '@tiptap/core'
import { useEditorState } from '@tiptap/react'
import { useUiStore } from '../stores/uiStore'
import { uiPalette } from '../styles/palette'
import { ACCEPTED_IMAGE_TYPES, insertImageFile } from './imageInsert'
import {
  AlignCenterIcon,
  AlignLeftIcon,
  BulletListIcon,
  ImageIcon,
  JustifyIcon,
  OrderedListIcon,
  PanelIcon,
  QuoteIcon,
  RedoIcon,
  UndoIcon,
} from '../components/icons'

interface ButtonSpec {
  tooltip: string
  label: ReactNode
  run: (editor: Editor) => void
  active?: (editor: Editor) => boolean
  enabled?: (editor: Editor) => boolean
}

const focus = (e: Editor) => e.chain().focus()

// The toolbar's groups, left to right; the image button and the panel toggle are added below.
const GROUPS: ButtonSpec[][] = [
  [
    { tooltip: 'Undo (Ctrl+Z)', label: <UndoIcon />, run: (e) => focus(e).undo().run(), enabled: (e) => e.can().undo() },
    { tooltip: 'Redo (Ctrl+Y)', label: <RedoIcon />, run: (e) => focus(e).redo().run(), enabled: (e) => e.can().redo() },
  ],
  [
    { tooltip: 'Bold (Ctrl+B)', label: <b>B</b>, run: (e) => focus(e).toggleBold().run(), active: (e) => e.isActive('bold') },
    { tooltip: 'Italic (Ctrl+I)', label: <i>I</i>, run: (e) => focus(e).toggleItalic().run(), active: (e) => e.isActive('italic') },
    { tooltip: 'Underline (Ctrl+U)', label: <u>U</u>, run: (e) => focus(e).toggleUnderline().run(), active: (e) => e.isActive('underline') },
    { tooltip: 'Strikethrough', label: <s>S</s>, run: (e) => focus(e).toggleStrike().run(), active: (e) => e.isActive('strike') },
  ],
  [
    { tooltip: 'Align left', label: <AlignLeftIcon />, run: (e) => focus(e).setTextAlign('left').run(), active: (e) => e.isActive({ textAlign: 'left' }) },
    { tooltip: 'Align center', label: <AlignCenterIcon />, run: (e) => focus(e).setTextAlign('center').run(), active: (e) => e.isActive({ textAlign: 'center' }) },
    { tooltip: 'Justify', label: <JustifyIcon />, run: (e) => focus(e).setTextAlign('justify').run(), active: (e) => e.isActive({ textAlign: 'justify' }) },
  ],
  [
    { tooltip: 'Block quote', label: <QuoteIcon />, run: (e) => focus(e).toggleBlockquote().run(), active: (e) => e.isActive('blockquote') },
    { tooltip: 'Scene break (Ctrl+Shift+8)', label: <span style={{ fontSize: 11, letterSpacing: 1 }}>✦✦✦</span>, run: (e) => focus(e).setSceneBreak().run() },
  ],
  [
    { tooltip: 'Ordered list', label: <OrderedListIcon />, run: (e) => focus(e).toggleOrderedList().run(), active: (e) => e.isActive('orderedList') },
    { tooltip: 'Unordered list', label: <BulletListIcon />, run: (e) => focus(e).toggleBulletList().run(), active: (e) => e.isActive('bulletList') },
  ],
]

function ToolButton({
  tooltip,
  active = false,
  disabled = false,
  onClick,
  children,
}: {
  tooltip: string
  active?: boolean
  disabled?: boolean
  onClick: () => void
  children: ReactNode
}) {
  const style: CSSProperties = {
    minWidth: 30,
    height: 30,
    padding: '0 7px',
    border: 'none',
    borderRadius: 5,
    background: active ? uiPalette.terracottaGlow : 'transparent',
    color: active ? uiPalette.terracotta : uiPalette.inkMid,
    fontWeight: active ? 600 : 400,
    fontSize: 15,
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    cursor: disabled ? 'default' : 'pointer',
    opacity: disabled ? 0.4 : 1,
    pointerEvents: disabled ? 'none' : 'auto',
  }
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      aria-pressed={active}
      disabled={disabled}
      style={style}
      // Keep the caret in the text while the button is pressed.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  )
}

const Divider = () => <span style={{ width: 1, height: 20, background: uiPalette.border, margin: '0 6px' }} />

const BUTTONS = GROUPS.flat()

// Which buttons are lit and which may be pressed, for the editor's current state.
function buttonStates(editor: Editor | null): { active: boolean; enabled: boolean }[] | null {
  if (!editor || editor.isDestroyed) return null
  return BUTTONS.map((b) => ({ active: b.active ? b.active(editor) : false, enabled: b.enabled ? b.enabled(editor) : true }))
}

export function Toolbar({ editor }: { editor: Editor | null }) {
  const toggleRightPanel = useUiStore((s) => s.toggleRightPanel)
  const picker = useRef<HTMLInputElement>(null)
  const ready = !!editor && !editor.isDestroyed
  // The toolbar follows the editor's transactions itself (the editor screen does not re-render
  // on each keystroke); it re-renders only when a button's state changes.
  const states = useEditorState({ editor, selector: ({ editor: e }) => buttonStates(e) })
  const stateOf = (b: ButtonSpec) => states?.[BUTTONS.indexOf(b)]

  return (
    <div
      role="toolbar"
      aria-label="Formatting"
      style={{
        height: 42,
        display: 'flex',
        alignItems: 'center',
        gap: 2,
        padding: '0 14px',
        background: uiPalette.parchmentLight,
        borderBottom: `1px solid ${uiPalette.borderLight}`,
        flexShrink: 0,
      }}
    >
      {GROUPS.map((group, gi) => (
        <span key={gi} style={{ display: 'inline-flex', alignItems: 'center', gap: 2 }}>
          {gi > 0 && <Divider />}
          {group.map((b) => (
            <ToolButton
              key={b.tooltip}
              tooltip={b.tooltip}
              disabled={!ready || !(stateOf(b)?.enabled ?? false)}
              active={ready && (stateOf(b)?.active ?? false)}
              onClick={() => ready && b.run(editor!)}
            >
              {b.label}
            </ToolButton>
          ))}
          {gi === GROUPS.length - 1 && (
            <ToolButton tooltip="Insert image" disabled={!ready} onClick={() => picker.current?.click()}>
              <ImageIcon />
            </ToolButton>
          )}
        </span>
      ))}
      <input
        ref={picker}
        type="file"
        accept={ACCEPTED_IMAGE_TYPES.join(',')}
        style={{ display: 'none' }}
        data-testid="image-picker"
        onChange={(e) => {
          const file = e.target.files?.[0]
          if (file && editor) void insertImageFile(() => (editor.isDestroyed ? null : editor), file)
          e.target.value = ''
        }}
      />
      <span style={{ flex: 1 }} />
      <ToolButton tooltip="Toggle right panel" onClick={toggleRightPanel}>
        <PanelIcon />
      </ToolButton>
    </div>
  )
}
