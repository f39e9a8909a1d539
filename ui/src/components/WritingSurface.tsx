import type { CSSProperties } from 'react'
import type { Editor } from '@tiptap/core'
import { EditorContent } from '@tiptap/react'
import { activeChapterOf, chapterNumberOf, useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { activeThemeOf } from '../model/themes'
import { accents, uiPalette } from '../styles/palette'
import { TemplatePage } from './TemplatePage'
import { titleUnderLabel } from '../model/chapters'

export function WritingSurface({ editor, writing = false }: { editor: Editor | null; writing?: boolean }) {
  const chapter = useProjectStore(activeChapterOf)
  const number = useProjectStore((s) => (chapter ? chapterNumberOf(s, chapter.id) : null))
  const theme = useThemeStore(activeThemeOf)

  if (!chapter) return <div style={{ flex: 1, color: uiPalette.muted, padding: 40 }}>No chapter selected.</div>
  if (chapter.templateId) {
    return <TemplatePage templateId={chapter.templateId} />
  }

  const showNumber = chapter.type === 'body' && chapter.settings.showChapterNumber && theme.chapterNumber.show && number !== null
  const subtitle = chapter.settings.customSubtitle
  const title = titleUnderLabel(chapter, number, showNumber ? 'shown' : 'hidden')
  const labelStyle: CSSProperties = {
    fontFamily: theme.chapterNumber.family,
    fontSize: 12,
    letterSpacing: '0.3em',
    textTransform: 'uppercase',
    color: uiPalette.muted,
    marginBottom: 16,
  }
  return (
    <div
      className={writing ? 'folivra-writing-surface' : undefined}
      data-testid="writing-surface"
      style={{
        flex: 1,
        overflowY: 'auto',
        background: writing ? accents.writingBackground : uiPalette.parchment,
        padding: writing ? '48px 48px 160px' : '48px 64px 120px',
        transition: 'background 0.25s',
      }}
    >
      <div style={{ maxWidth: writing ? 720 : 680, margin: '0 auto' }}>
        <div style={{ textAlign: theme.heading.align, marginBottom: 40, userSelect: 'none' }}>
          {/* The label is the heading of a chapter it names already, as the print sets it; an
              untitled chapter without a label is known by its number, as the sidebar names it. */}
          {showNumber && title === '' ? (
            <h1 data-testid="chapter-heading" style={{ ...labelStyle, fontWeight: 'normal', margin: 0 }}>
              Chapter {number}
            </h1>
          ) : (
            <>
              {showNumber && <div style={labelStyle}>Chapter {number}</div>}
              <h1
                data-testid="chapter-heading"
                style={{
                  fontFamily: theme.heading.family,
                  fontSize: theme.heading.size,
                  fontWeight: theme.heading.weight,
                  color: uiPalette.ink,
                  margin: 0,
                  lineHeight: 1.75,
                  whiteSpace: 'pre-line',
                }}
              >
                {title}
              </h1>
            </>
          )}
          {subtitle && subtitle.trim() !== '' && (
            <div
              style={{
                fontFamily: theme.heading.family,
                fontSize: theme.heading.size * 0.6,
                fontStyle: 'italic',
                color: uiPalette.ink,
                textAlign: theme.heading.align,
                marginTop: 12,
                lineHeight: 1.4,
                whiteSpace: 'pre-line',
              }}
            >
              {subtitle}
            </div>
          )}
          {theme.ornament !== '' && (
            <div style={{ marginTop: 16, color: uiPalette.terracotta, letterSpacing: '0.3em', fontSize: 14 }}>{theme.ornament}</div>
          )}
        </div>
        <EditorContent editor={editor} />
      </div>
    </div>
  )
}
